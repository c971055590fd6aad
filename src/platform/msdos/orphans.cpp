/*
 * Marks this process as child subreaper, a setting forked children do not inherit.
 */
#include "platform/msdos/orphans.h"

#include <sys/prctl.h>

namespace kdv {

void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

}  // namespace kdv
