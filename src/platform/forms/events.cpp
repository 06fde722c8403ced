/*
 * Catches everything, hands it to the application when one exists, and reports false.
 */
#include "forms/events.h"

#include "forms/application.h"

bool RunGuarded(const std::function<void()> &body) {
    try {
        body();
        return true;
    } catch (...) {
        if (Application) Application->HandleException(std::current_exception());
        return false;
    }
}
