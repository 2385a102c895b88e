#pragma once

namespace pathbadge {

// Whether an item carries the emblem, as far as the core server could tell: Unknown when it
// could not be asked (not reachable, too slow, failed), which is never kept.
enum class Membership { Member, NotMember, Unknown };

} // namespace pathbadge
