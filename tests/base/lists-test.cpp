// The doubly linked list and the string-to-integer hash.
#include "base/dl-list.h"
#include "base/str-int-hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Items are the addresses of these; the list never frees them.
int items[6] = {0, 1, 2, 3, 4, 5};

// Goes back to the head first, so any node of the list gives the whole content. An empty list is
// passed as null and gives an empty vector.
std::vector<int> forward(dl_list *node) {
    std::vector<int> out;
    for (dl_list *p = dl_list_head(node); p != nullptr; p = p->next)
        out.push_back(*static_cast<int *>(p->item));
    return out;
}

// Every link agrees with its neighbour's.
bool consistent(dl_list *node) {
    dl_list *head = dl_list_head(node);
    // The loop below looks only at the back links of successors, so the head's own has to be
    // checked here.
    if (head != nullptr && head->prev != nullptr)
        return false;
    for (dl_list *p = head; p != nullptr; p = p->next)
        if (p->next != nullptr && p->next->prev != p)
            return false;
    return true;
}

// Cutting after the head drops all the other nodes, then the head itself goes. The head is looked
// up first because a cut at a later node would leave the nodes before it. The removal test passes
// null here when nothing is left, so both calls have to accept null.
void free_list(dl_list *node) {
    dl_list *head = dl_list_head(node);
    dl_list_truncate(head);
    dl_list_truncate_head(head);
}

// Each insert goes after the node returned by the one before, which keeps the items in order; the
// first insert gets null and starts the list. n may be at most 6, the size of items.
dl_list *make_list(int n) {
    dl_list *last = nullptr;
    for (int i = 0; i < n; ++i)
        last = dl_list_insert(last, &items[i]);
    return dl_list_head(last);
}

TEST(DlList, InsertAndPushFront) {
    dl_list *head = make_list(3);
    EXPECT_EQ(forward(head), (std::vector<int>{0, 1, 2}));
    dl_list_insert(head, &items[5]); // right after the head
    EXPECT_EQ(forward(head), (std::vector<int>{0, 5, 1, 2}));
    head = dl_list_push_front(head, &items[4]);
    EXPECT_EQ(forward(head), (std::vector<int>{4, 0, 5, 1, 2}));
    EXPECT_TRUE(consistent(head));
    dl_list *one = dl_list_push_front(nullptr, &items[3]);
    EXPECT_EQ(forward(one), (std::vector<int>{3}));
    free_list(head);
    free_list(one);
}

TEST(DlList, Truncate) {
    dl_list *head = make_list(5);
    dl_list *second = head->next;
    // The given node stays and becomes the last: cutting {0, 1, 2, 3, 4} at the node of 1 leaves
    // {0, 1}.
    EXPECT_EQ(dl_list_truncate(second), second);
    EXPECT_EQ(forward(head), (std::vector<int>{0, 1}));
    EXPECT_EQ(second->next, nullptr);
    head = dl_list_truncate_head(head);
    EXPECT_EQ(forward(head), (std::vector<int>{1}));
    EXPECT_TRUE(consistent(head));
    // Dropping the only node gives null, which also leaves nothing for free_list to do.
    EXPECT_EQ(dl_list_truncate_head(head), nullptr);
    EXPECT_EQ(dl_list_truncate_head(nullptr), nullptr);
}

TEST(DlList, RemoveRefusesTheHead) {
    dl_list *head = make_list(3);
    dl_list *node = head;
    EXPECT_FALSE(dl_list_remove(&node));
    EXPECT_EQ(node, head);
    EXPECT_EQ(forward(head), (std::vector<int>{0, 1, 2}));

    // Each removal moves node to its predecessor: from item 2 to item 1, then to the head, where
    // the third call is refused.
    node = head->next->next;
    EXPECT_TRUE(dl_list_remove(&node));
    EXPECT_EQ(node, head->next);
    EXPECT_TRUE(dl_list_remove(&node));
    EXPECT_EQ(node, head);
    EXPECT_FALSE(dl_list_remove(&node));
    EXPECT_EQ(forward(head), (std::vector<int>{0}));
    EXPECT_TRUE(consistent(head));

    dl_list *none = nullptr;
    EXPECT_FALSE(dl_list_remove(&none));
    free_list(head);
}

// The key is a parity, not an item: with key 0 the items 0, 2 and 4 match.
bool same_item(const void *item, const void *key) { return *static_cast<const int *>(item) % 2 == *static_cast<const int *>(key); }

TEST(DlList, RemoveItemIncludingTheHead) {
    struct {
        int n, parity;
        std::vector<int> left;
        int removed;
    } cases[] = {
        {5, 0, {1, 3}, 3},
        {5, 1, {0, 2, 4}, 2},
        {1, 0, {}, 1},
        {1, 1, {0}, 0},
    };
    for (const auto &c : cases) {
        dl_list *head = make_list(c.n);
        int count = 0;
        void *removed = nullptr;
        // Starts at the second node if there is one, so the search must also reach back to the
        // head. For five items and parity 0, the items 0, 2 and 4 go, the count is 3 and {1, 3} is
        // left.
        dl_list *rest = dl_list_remove_item(head->next ? head->next : head, &c.parity, &count, &removed, same_item);
        EXPECT_EQ(forward(rest), c.left);
        EXPECT_EQ(count, c.removed);
        EXPECT_TRUE(consistent(rest));
        // Without a match removed is still null and must not be read.
        if (c.removed > 0) {
            EXPECT_EQ(*static_cast<int *>(removed) % 2, c.parity);
        }
        free_list(rest);
    }
}

TEST(StrIntHash, StoresAndFinds) {
    hash_table_type table = hash_create(7);
    std::string key = "cmr10";
    put_str_int_hash(&table, key.c_str(), 42);
    put_str_int_hash(&table, "zero", 0);
    put_str_int_hash(&table, "minus", -3);
    key = "overwritten"; // the table keeps its own copy of the key
    // No key holds 1, so a find that returns true without writing the value fails the check.
    int value = 1;
    EXPECT_TRUE(find_str_int_hash(&table, "cmr10", &value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(find_str_int_hash(&table, "zero", &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(find_str_int_hash(&table, "minus", &value));
    EXPECT_EQ(value, -3);
    EXPECT_FALSE(find_str_int_hash(&table, "overwritten", &value));
    // Storing under a known key does not replace its number: the find below still gives 42, not 7.
    put_str_int_hash(&table, "cmr10", 7);
    EXPECT_TRUE(find_str_int_hash(&table, "cmr10", &value));
    EXPECT_EQ(value, 42); // the first stored value
}

} // namespace
