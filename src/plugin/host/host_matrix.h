#pragma once
// The host's A_Matrix4 and the core's Matrix4 are one record: 16 doubles row by row, points as row
// vectors on the left, translation in row 3. The plug-in maps corners with the core's record and
// converts here, where a matrix comes from the host.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "ae_sdk.h"
#include "core/track/matrix.h"

namespace tfx {

static_assert(std::is_same_v<decltype(A_Matrix4::mat), double[4][4]>,
              "A_Matrix4 is not four rows of four doubles");
static_assert(std::is_same_v<decltype(A_Matrix4::mat), decltype(Matrix4::mat)>,
              "A_Matrix4 and Matrix4 differ in their elements");
static_assert(sizeof(A_Matrix4) == sizeof(Matrix4) && offsetof(A_Matrix4, mat) == 0 &&
                  offsetof(Matrix4, mat) == 0,
              "A_Matrix4 and Matrix4 differ in layout");
static_assert(std::is_trivially_copyable_v<A_Matrix4> && std::is_trivially_copyable_v<Matrix4>,
              "A_Matrix4 or Matrix4 cannot be copied as bytes");

inline Matrix4 FromHostMatrix(const A_Matrix4& host) noexcept {
    Matrix4 m;
    std::memcpy(m.mat, host.mat, sizeof m.mat);
    return m;
}

}  // namespace tfx
