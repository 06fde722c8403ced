#pragma once

#include "db/database.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>

// The data layer behaves the same on either engine: its tests run once on a register file
// and once on a fresh database on the test server, from the one source.
using TEngine = TDatabase::TKind;

inline const char *EngineName(TEngine engine) {
    return engine == TEngine::File ? "File" : "Server";
}

inline void PrintTo(TEngine engine, std::ostream *os) {
    *os << EngineName(engine);
}

inline auto Engines() {
    return ::testing::Values(TEngine::File, TEngine::Server);
}

// The engine a test's parameter names: the engine alone, or an engine and a case.
inline TEngine EngineOf(TEngine engine) {
    return engine;
}
template <class Case> TEngine EngineOf(const std::tuple<TEngine, Case> &param) {
    return std::get<0>(param);
}

// A fixture whose tests run on each engine.
using OnEachEngine = ::testing::TestWithParam<TEngine>;

#define RUN_ON_EACH_ENGINE(Suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, Engines(), [](const ::testing::TestParamInfo<TEngine> &info) {  \
        return std::string(EngineName(info.param));                                                          \
    })

// A fixture whose table of cases runs on each engine.
template <class Case> class CasesOnEachEngine : public ::testing::TestWithParam<std::tuple<TEngine, Case>> {
  public:
    const Case &TheCase() const { return std::get<1>(this->GetParam()); }
};

// Test names for a table of cases on each engine: the case's own name, then the engine.
template <class Case, class CaseName> auto CaseAndEngineName(CaseName caseName) {
    return [caseName](const ::testing::TestParamInfo<std::tuple<TEngine, Case>> &info) {
        std::string name =
            std::string(caseName(std::get<1>(info.param))) + "_" + EngineName(std::get<0>(info.param));
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    };
}

#define RUN_CASES_ON_EACH_ENGINE(Prefix, Suite, cases, caseName)                                             \
    INSTANTIATE_TEST_SUITE_P(Prefix, Suite, ::testing::Combine(Engines(), ::testing::ValuesIn(cases)),       \
                             CaseAndEngineName<std::decay_t<decltype(*std::begin(cases))>>(caseName))
