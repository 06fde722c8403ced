#pragma once

// While the program waits on a server for longer than half a second: the windows repaint,
// requests to end the program come through, the cursor says the program is busy, and the
// officer's input to the forms waits for the answer (the tray menu stays open to "退出").
void ShowServerWaits();
