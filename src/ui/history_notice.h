#pragma once

#include "db/database.h"

// Tells the officer, once, that the register's changes are not being kept, and why.
void TellIfHistoryOff(TDatabase &database);
