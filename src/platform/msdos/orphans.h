#pragma once
// What a command or a printer command starts and leaves without its parent
// (a wrapper that ended, a job put in the background) comes to this program
// instead of to init, so that it is ended and reaped at once and none
// lingers until init gets round to it. Asked for at start-up by whatever
// starts children; asking again does no harm.
namespace kdv {

void AdoptOrphans();

}  // namespace kdv
