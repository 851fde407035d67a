// Integers stored by string key in kpathsea's hash tables.
#ifndef PEMU_BASE_STR_INT_HASH_H
#define PEMU_BASE_STR_INT_HASH_H

#include <kpathsea/types.h> // before hash.h, which needs its types
#include <kpathsea/hash.h>

// The first integer stored under key, when there is one.
bool find_str_int_hash(hash_table_type *table, const char *key, int *value);
// Stores value under a copy of key (a key may hold several values).
void put_str_int_hash(hash_table_type *table, const char *key, int value);

#endif
