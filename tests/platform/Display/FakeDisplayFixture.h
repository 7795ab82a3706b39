#pragma once
// Tests on the fake display server, made fresh for each test.

#include "Display/FakeDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

class FakeDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SONAREL_DISPLAY_BACKEND", "fake", 1);
        ScreenServer::ResetBackend();
        fake = ScreenServer::CurrentFakeDisplay();
        ASSERT_NE(fake, nullptr);
    }
    void TearDown() override { ScreenServer::ResetBackend(); }

    ScreenServer::FakeDisplay* fake = nullptr;
};
