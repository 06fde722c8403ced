#include "app/Unit1.h"
#include "forms/application.h"

#include <exception>

int main(int argc, char *argv[]) {
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->Title = QStringLiteral("ruvo");
        Application->CreateForm(Form1);
        Application->Run();
    } catch (...) {
        Application->ShowException(std::current_exception());
    }
    return 0;
}
