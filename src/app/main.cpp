/*
 * Answers a non-window command line and exits with its code; otherwise creates the application and
 * main form, runs it, shows any escaping exception, and returns 0.
 */
#include "app/Unit1.h"
#include "app/command_line.h"
#include "forms/application.h"

#include <exception>

int main(int argc, char *argv[]) {
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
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
