#pragma once
// The Bidi rule of RFC 5893, section 2, as UTS #46 applies it with CheckBidi: in a domain
// name that holds a right-to-left character (Bidi_Class R, AL or AN) anywhere, every label
// must satisfy the rule's six conditions, left-to-right and all-ASCII labels included.
#include <string>
#include <vector>

namespace vexo::url_detail {

// Labels in their Unicode form (A-labels decoded); empty labels are not judged.
bool satisfies_bidi_rule(const std::vector<std::u32string>& labels);

}  // namespace vexo::url_detail
