#pragma once

// An office on one server register: a colleague's save reaching an idle officer's listing, in
// place or by reopening the listing whole; and an office's day of saves with idle listeners.
void RegisterOfficeBenchmarks(int rows);
// The office day's idle listener, when the command line asks this process to be one: its exit
// code; -1 otherwise.
int RunOfficeListenerIfAsked(int argc, char **argv);
