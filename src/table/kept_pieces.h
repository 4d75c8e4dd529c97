// The kept listings of the pieces that hold pairs, at most keptLimit bytes
// together, so that a listing copies most of its pieces instead of building
// them.
#pragma once

#include "pieces.h"

#include <cstddef>
#include <cstdint>

// After a pair is stored in piece number `piece`, `stored`, at its mark
// `newMark`: keeps the pieces' listings up to date, or drops one that can no
// longer be kept.
void keepAfterStoring(Table &table, std::int32_t piece, Piece &stored,
                      std::size_t newMark);
