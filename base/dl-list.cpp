// A doubly linked list of untyped items.
#include "base/dl-list.h"

namespace {

// Links, unlinks and frees the nodes of a list whose two ends are marked by null pointers. There
// is no separate list object, so a caller must go on with the returned node, or with the updated
// *node, whenever its own may have been freed. Neighbours that stay are relinked before a node is
// deleted.
void unlink(dl_list *node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    delete node;
}

} // namespace

dl_list *dl_list_insert(dl_list *node, void *item) {
    dl_list *added = new dl_list{item, nullptr, node};
    if (node != nullptr) {
        added->next = node->next;
        if (node->next != nullptr)
            node->next->prev = added;
        node->next = added;
    }
    return added;
}

dl_list *dl_list_push_front(dl_list *head, void *item) {
    dl_list *added = new dl_list{item, head, nullptr};
    if (head != nullptr) {
        // head may have nodes before it; the new node then goes between them and head.
        added->prev = head->prev;
        if (head->prev != nullptr)
            head->prev->next = added;
        head->prev = added;
    }
    return added;
}

dl_list *dl_list_head(dl_list *node) {
    while (node != nullptr && node->prev != nullptr)
        node = node->prev;
    return node;
}

dl_list *dl_list_truncate(dl_list *node) {
    if (node == nullptr)
        return nullptr;
    dl_list *rest = node->next;
    node->next = nullptr;
    while (rest != nullptr) {
        dl_list *next = rest->next;
        delete rest;
        rest = next;
    }
    return node;
}

dl_list *dl_list_truncate_head(dl_list *head) {
    if (head == nullptr)
        return nullptr;
    dl_list *next = head->next;
    if (next != nullptr)
        next->prev = nullptr;
    delete head;
    return next;
}

bool dl_list_remove(dl_list **node) {
    // The head is refused because there is no node before it for *node to move to.
    if (node == nullptr || *node == nullptr || (*node)->prev == nullptr)
        return false;
    dl_list *before = (*node)->prev;
    unlink(*node);
    *node = before;
    return true;
}

dl_list *dl_list_remove_item(dl_list *head, const void *key, int *count, void **removed,
                             bool (*match)(const void *item, const void *key)) {
    // Any node will do as the start. With items 1, 2, 1 and a match on 1, count grows by 2,
    // *removed ends as the last 1 and the node of 2 is returned.
    dl_list *node = dl_list_head(head);
    dl_list *new_head = node;
    while (node != nullptr) {
        // Read now, since unlink may free the node.
        dl_list *next = node->next;
        if (match(node->item, key)) {
            if (count != nullptr)
                ++*count;
            if (removed != nullptr)
                *removed = node->item;
            if (node == new_head)
                new_head = next;
            unlink(node);
        }
        node = next;
    }
    return new_head;
}
