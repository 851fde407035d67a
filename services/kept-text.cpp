// Kept page texts.
#include "services/kept-text.h"

#include <algorithm>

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
    it->second.used = ++clock_;
    return &it->second.page;
}

void kept_text::keep(int page, unsigned options, kept_page &&p) {
    use_options(options);
    auto it = pages_.find(page);
    if (it != pages_.end()) {
        bytes_ -= it->second.page.bytes();
        pages_.erase(it);
    }
    size_t size = p.bytes();
    if (size > limit_)
        return;
    while (bytes_ + size > limit_ && !pages_.empty())
        drop_least_used();
    entry &e = pages_[page];
    e.page = std::move(p);
    e.used = ++clock_;
    bytes_ += e.page.bytes();
}

// A scan over the pages kept: dropping is rare next to finding.
void kept_text::drop_least_used() {
    auto oldest = std::min_element(pages_.begin(), pages_.end(),
                                   [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
    bytes_ -= oldest->second.page.bytes();
    pages_.erase(oldest);
}

void kept_text::drop_all() {
    pages_.clear();
    bytes_ = 0;
}

void kept_text::set_limit(size_t bytes) {
    limit_ = bytes;
    while (bytes_ > limit_ && !pages_.empty())
        drop_least_used();
}

kept_text &search_kept_text() {
    static kept_text kept;
    return kept;
}
