#pragma once
// How far data may expand, in one place. Templates nest (a node may instantiate a template that
// instantiates others) and each instance copies what its template expands to, so a few small
// files could otherwise ask for more nodes than any machine holds. The limits are checked before
// anything is copied; the shipped data stays far below them (a few hundred nodes, two levels).
#include <cstddef>

namespace sky::limits {

/// Nodes nested inside one file, and values nested inside one field.
constexpr int kFileDepth = 64;
/// Templates inside templates: the chain from a file to its deepest nested template.
constexpr int kTemplateNesting = 16;
/// Nodes, components and field values one template or scene expands to, its nested templates' copies included.
constexpr std::size_t kExpandedItems = 200'000;
/// The same, over every template and scene compiled from one data dir.
constexpr std::size_t kLibraryItems = 2'000'000;

}  // namespace sky::limits
