#pragma once

// The extended attributes of open files (POSIX ACLs, security labels, the
// user's own), copied from one file to another, as a save that replaces a
// file by a new one must.
namespace zorva::notebook {

// Gives `to` exactly the extended attributes of `from`: each copied, and
// any that `to` got on its own (a default ACL of the directory) removed,
// but for the attribute named `own`, which is neither copied nor removed
// (the mark a save gives its temporary file). False when one cannot be
// read, copied or removed: `to` would then not be what `from` was.
bool copyAttributes(int from, int to, const char *own);

} // namespace zorva::notebook
