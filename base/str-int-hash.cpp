// Integers stored by string key in kpathsea's hash tables. The values are
// kept in the pointers themselves, as kpathsea's integer lookup trace
// expects.
#include "base/str-int-hash.h"

#include <cstdint>
#include <cstdlib>

#include <kpathsea/debug.h>
#include <kpathsea/lib.h>
#include <kpathsea/types.h>

bool find_str_int_hash(hash_table_type *table, const char *key, int *value) {
    bool trace = KPSE_DEBUG_P(KPSE_DEBUG_HASH);
    if (trace)
        kpse_debug_hash_lookup_int = true;
    const_string *found = hash_lookup(*table, key);
    if (trace)
        kpse_debug_hash_lookup_int = false;
    if (found == nullptr)
        return false;
    *value = static_cast<int>(reinterpret_cast<intptr_t>(found[0]));
    std::free(found);
    return true;
}

void put_str_int_hash(hash_table_type *table, const char *key, int value) {
    // kpathsea keeps the key without copying it; the caller's may not live as long.
    char *kept_key = xstrdup(key);
    hash_insert(table, kept_key, reinterpret_cast<const_string>(static_cast<intptr_t>(value)));
}
