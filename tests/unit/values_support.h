// tests/unit/values_support.h — shared fixture and helpers of the value-model unit tests.
// Relies on the value model and its record pools (for the leak check after each test).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "values/pool.h"
#include "values/value.h"

// Every test must give back every record it took: Variables, blocks, links, nodes, lists.
class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override { Snapshot(before_); }
    void TearDown() override {
        int32_t after[6];
        Snapshot(after);
        static const char* const names[6] = {"Variable", "DataBlock", "ParentLink", "VariableNode", "MemberNode", "MemberList"};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(before_[k], after[k]) << names[k] << " records leaked";
    }
    static void Snapshot(int32_t* counts) {
        counts[0] = VariablePool.live;
        counts[1] = BlockPool.live;
        counts[2] = LinkPool.live;
        counts[3] = VariableNodePool.live;
        counts[4] = MemberNodePool.live;
        counts[5] = MemberListPool.live;
    }
    int32_t before_[6];
};

// A new unnamed Variable holding the literal (the test fails when it does not parse).
inline Variable* Literal(const char* text) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    EXPECT_TRUE(ParseLiteral(v, text, true, nullptr)) << text;
    return v;
}

inline Variable* NewUndefined(const char* name = nullptr) { return CreateVariable(nullptr, name, TypeCode::Unknown, 0); }

inline void Destroy(Variable* v) { DestroyVariable(v, true); }

// The bytes of a one-dimensional byte array from view index 0 up to its first zero byte
// (or its end).
inline std::string TextOf(Variable* v) {
    std::string s;
    const int32_t top = GetSpan(v, nullptr);
    for (int32_t k = 0; k <= top; ++k) {
        const uint8_t c = GetByteAt(v, k);
        if (c == 0) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

// Every element of a one-dimensional integer-readable array, from its minimum to its maximum
// view index, as "i:v" pairs.
inline std::string ElementsOf(Variable* v) {
    int32_t low;
    const int32_t high = GetSpan(v, &low);
    std::string s;
    for (int32_t k = low; k <= high; ++k) {
        if (!s.empty()) s += ' ';
        s += std::to_string(k) + ":" + std::to_string(GetIntAt(v, k));
    }
    return s;
}

// a[i] as an element reference (what indexing an lvalue yields); destroy it after use.
inline Variable* At(Variable* a, int32_t i) { return MakeReference(nullptr, nullptr, a, i, true); }
