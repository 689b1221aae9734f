#pragma once
// Names parameterised test cases after their label field.

#include <string>

#include <gtest/gtest.h>

namespace test_support {

struct LabelOf {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.label);
  }
};

}  // namespace test_support
