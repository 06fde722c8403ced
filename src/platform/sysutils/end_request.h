#pragma once

// Whether the session asked the program to end (a signal): a wait on something outside the
// program cuts itself short then. Set from the signal handler, so only a flag.
void NoteEndRequested();
bool EndRequested();
