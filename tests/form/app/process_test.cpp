#include "real_program.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct NamedSignal {
    const char *name;
    int number;
};

class EndSignal : public ::testing::TestWithParam<NamedSignal> {};

TEST_P(EndSignal, EndsTheProgramAsQuitDoesWithExitCodeZero) {
    ProgramInstall install;
    RealProgram program(install);
    ASSERT_TRUE(program.WaitForRegister());
    // The register was made in the program's own folder, not where it was started from.
    EXPECT_FALSE(QFile::exists(QDir(install.StartDirectory()).filePath(QStringLiteral("dat.sqlite"))));

    ::kill(pid_t(program.Process().processId()), GetParam().number);
    ASSERT_TRUE(program.Process().waitForFinished(20000));
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal,
                         ::testing::Values(NamedSignal{"Term", SIGTERM}, NamedSignal{"Int", SIGINT},
                                           NamedSignal{"Hup", SIGHUP}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
