#pragma once

// An office on one server register: a colleague's save reaching an idle officer's listing, in
// place or by reopening the listing whole; and an office's day of saves with idle listeners.
void RegisterOfficeBenchmarks(int rows);
