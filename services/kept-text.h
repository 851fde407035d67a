// The page texts a search has made, kept for the steps that follow: each
// page's text as the search buffer takes it and its trace, for the file
// loaded and the options they were made with, within a memory bound (the
// pages used least recently go first).
#ifndef PEMU_SERVICES_KEPT_TEXT_H
#define PEMU_SERVICES_KEPT_TEXT_H

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "dvi/page-text.h"

struct kept_page {
    std::string text; // as the buffer pass made it, without the page's "\n"
    text_trace trace;
    size_t bytes() const { return text.capacity() + trace.bytes() + sizeof(kept_page); }
};

class kept_text {
public:
    static constexpr size_t default_limit = 64u << 20;

    // The page kept for these options, or none. Options that differ from
    // those of the pages kept drop them all.
    const kept_page *find(int page, unsigned options);
    void keep(int page, unsigned options, kept_page &&p);
    // The kept page's trace takes the box steps of its first match pass.
    void keep_steps(int page, unsigned options, text_trace &&steps);
    void drop_all();

    size_t bytes() const { return bytes_; }
    size_t pages() const { return pages_.size(); }
    size_t limit() const { return limit_; }
    void set_limit(size_t bytes);

private:
    struct entry {
        kept_page page;
        std::list<int>::iterator place; // in order_
    };
    void use_options(unsigned options);
    kept_page drop(std::unordered_map<int, entry>::iterator it);

    std::unordered_map<int, entry> pages_;
    std::list<int> order_; // the pages, used least recently first
    unsigned options_ = 0;
    size_t bytes_ = 0;
    size_t limit_ = default_limit;
};

// The search's kept texts.
kept_text &search_kept_text();

#endif
