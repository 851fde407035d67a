// Kept page texts.
#include "services/kept-text.h"

// Holds page texts under a byte limit, with order_ running from the least to the most recently
// used page and bytes_ their total size. The texts belong to one set of options, so asking with
// other options empties the store first.
void kept_text::use_options(unsigned options) {
    if (options != options_) {
        drop_all();
        options_ = options;
    }
}

const kept_page *kept_text::find(int page, unsigned options) {
    use_options(options);
    auto it = pages_.find(page);
    if (it == pages_.end())
        return nullptr;
    // Moves the page to the recent end; splice keeps the stored place valid.
    order_.splice(order_.end(), order_, it->second.place);
    return &it->second.page;
}

kept_page kept_text::drop(std::unordered_map<int, entry>::iterator it) {
    // Subtracted before the move, while the page still reports its full size.
    bytes_ -= it->second.page.bytes();
    kept_page p = std::move(it->second.page);
    order_.erase(it->second.place);
    pages_.erase(it);
    return p;
}

void kept_text::keep(int page, unsigned options, kept_page &&p) {
    use_options(options);
    if (auto it = pages_.find(page); it != pages_.end())
        drop(it);
    size_t size = p.bytes();
    if (size > limit_)
        return;
    while (bytes_ + size > limit_ && !order_.empty())
        drop(pages_.find(order_.front()));
    entry &e = pages_[page];
    e.page = std::move(p);
    e.place = order_.insert(order_.end(), page);
    bytes_ += e.page.bytes();
}

void kept_text::keep_steps(int page, unsigned options, text_trace &&steps) {
    use_options(options);
    auto it = pages_.find(page);
    if (it == pages_.end())
        return;
    // Taken out and kept again so that the new size is counted; a page grown beyond the limit is
    // lost.
    kept_page p = drop(it);
    p.trace.steps = std::move(steps.steps);
    p.trace.boxes = steps.boxes;
    keep(page, options, std::move(p));
}

void kept_text::drop_all() {
    pages_.clear();
    order_.clear();
    bytes_ = 0;
}

void kept_text::set_limit(size_t bytes) {
    limit_ = bytes;
    while (bytes_ > limit_ && !order_.empty())
        drop(pages_.find(order_.front()));
}

kept_text &search_kept_text() {
    static kept_text kept;
    return kept;
}
