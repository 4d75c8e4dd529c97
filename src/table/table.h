// The bucket table of M buckets and its one-line listing. Only the stored
// pairs and, from the second listing on, kept pieces of the listing, 8 MiB
// at most, take memory, so any M from 1 to 2147483647 can be held; every
// listing shows all M buckets.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct Table;
struct TableDeleter {
  void operator()(Table *table) const;
};
using TableHandle = std::unique_ptr<Table, TableDeleter>;

// A table of M buckets (M >= 1), every one of them free.
TableHandle makeTable(std::int32_t M);

bool bucketTaken(const Table &table, std::int32_t bucket);

// The key stored in `bucket`; empty where the bucket is free.
std::string_view storedKey(const Table &table, std::int32_t bucket);

// Stores the pair in `bucket`, which must be free.
void storePair(Table &table, std::int32_t bucket, std::string_view key,
               std::int32_t value);

// Puts every bucket from 0 to M - 1 on one line.
void writeListing(const Table &table);
