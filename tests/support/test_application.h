#pragma once

// What a test main does once the application object exists: the program's title, and a box
// no test asked to record counted as a failure rather than a modal loop that would hang the run.
void PrepareTestApplication();
