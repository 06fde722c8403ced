// Dragging the window by its background: the pressed point stays under the pointer.
#include "app/Unit1.h"

void TForm1::Image1MouseDown(TObject *, TMouseButton, TShiftState, int X, int Y) {
    DragX = X;
    DragY = Y;
}

void TForm1::Image1MouseMove(TObject *, TShiftState, int X, int Y) {
    // A press at X = 0 leaves DragX at 0 and so starts no drag.
    if (DragX > 0) {
        SetLeft(Left() + X - DragX);
        SetTop(Top() + Y - DragY);
    }
}

void TForm1::Image1MouseUp(TObject *, TMouseButton, TShiftState, int, int) {
    DragX = 0;
}
