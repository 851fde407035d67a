// A doubly linked list of untyped items, for the file and page histories.
// A list is known by any of its nodes; its head is the node without a
// previous one. The list never owns its items.
#ifndef PEMU_BASE_DL_LIST_H
#define PEMU_BASE_DL_LIST_H

struct dl_list {
    void *item = nullptr;
    dl_list *next = nullptr;
    dl_list *prev = nullptr;
};

// A new node right after node; with a null node, a list of one.
dl_list *dl_list_insert(dl_list *node, void *item);
// A new node before head, which it becomes.
dl_list *dl_list_push_front(dl_list *head, void *item);
dl_list *dl_list_head(dl_list *node);
// Frees every node after node, which becomes the last.
dl_list *dl_list_truncate(dl_list *node);
// Frees the head; returns the new head or null.
dl_list *dl_list_truncate_head(dl_list *head);
// False for a head or null (nothing changes); otherwise frees the node and
// moves *node to the node before it.
bool dl_list_remove(dl_list **node);
// Frees every node whose item satisfies match(item, key), adding 1 to count
// and storing the item in *removed for each; returns the head of the rest.
dl_list *dl_list_remove_item(dl_list *head, const void *key, int *count, void **removed,
                             bool (*match)(const void *item, const void *key));

#endif
