#pragma once

// A colleague's save while the day's first refresh runs on the server register: ruvo's refresh
// in steps beside the single statement it replaced.
void RegisterRefreshBenchmarks(int rows);
void ReleaseRefreshBenchmarks();
