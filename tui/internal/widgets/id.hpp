// Private to widgets/: identities that tell one widget's timed messages from another's.
#pragma once

namespace widgets {

// A new id on every call, unique across threads and widget kinds.
int NextID();

}  // namespace widgets
