#pragma once
// 4x4 matrices as the host uses them: rows of doubles, points as row vectors on the left.
// Generic over the matrix record (any struct with `double mat[4][4]`, such as the host's
// A_Matrix4) so that the core needs no host header.
#include <cmath>

namespace tfx {

// The core's own 4x4 matrix, row by row, translation in row 3: laid out as the host's A_Matrix4
// (plugin/host/host_matrix.h checks it).
struct Matrix4 {
    double mat[4][4];
};

template <class M>
void SetIdentity(M* m) {
    if (m == nullptr) return;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m->mat[r][c] = r == c ? 1.0 : 0.0;
    }
}

// The largest pivot below which a matrix counts as singular. Layer transforms are in pixels and
// per cent, so a real layer's pivots are far above it; a layer scaled to 0% falls below.
inline constexpr double kSingularPivot = 1e-12;

// Gauss-Jordan on [source | I] with partial pivoting; a pivot below kSingularPivot means singular.
// A source or an inverse that is not finite is refused as well: it would otherwise pass as success
// and put NaN into keyframes. On failure the result is the identity. source and result may be the
// same.
template <class M>
bool InvertMatrix(const M* source, M* result) {
    if (source == nullptr || result == nullptr) return false;
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(source->mat[r][c])) {
                SetIdentity(result);
                return false;
            }
            a[r][c] = source->mat[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int j = 0; j < 4; ++j) {
        int pivotRow = j;
        double largest = std::fabs(a[j][j]);
        for (int r = j + 1; r < 4; ++r) {
            const double v = std::fabs(a[r][j]);
            if (v > largest) {  // strictly: the upper row wins a tie
                largest = v;
                pivotRow = r;
            }
        }
        if (largest < kSingularPivot) {
            SetIdentity(result);
            return false;
        }
        if (pivotRow != j) {
            for (int c = 0; c < 8; ++c) {
                const double t = a[j][c];
                a[j][c] = a[pivotRow][c];
                a[pivotRow][c] = t;
            }
        }
        const double inverse = 1.0 / a[j][j];
        for (int c = 0; c < 8; ++c) a[j][c] *= inverse;
        for (int r = 0; r < 4; ++r) {
            if (r == j) continue;
            const double factor = a[r][j];
            if (factor == 0.0) continue;
            for (int c = 0; c < 8; ++c) a[r][c] -= factor * a[j][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 4; c < 8; ++c) {
            if (!std::isfinite(a[r][c])) {
                SetIdentity(result);
                return false;
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) result->mat[r][c] = a[r][c + 4];
    }
    return true;
}

// p' = (x, y, z, 1) * m. Affine matrices give w == 1 exactly and skip the divide; w == 0 (a point
// at infinity) is returned undivided. Absent outputs are left untouched.
template <class M>
void TransformPoint(const M* m, double x, double y, double z, double* outX, double* outY,
                    double* outZ) {
    if (m == nullptr) return;
    const auto& e = m->mat;
    double tx = x * e[0][0] + y * e[1][0] + z * e[2][0] + e[3][0];
    double ty = x * e[0][1] + y * e[1][1] + z * e[2][1] + e[3][1];
    double tz = x * e[0][2] + y * e[1][2] + z * e[2][2] + e[3][2];
    const double w = x * e[0][3] + y * e[1][3] + z * e[2][3] + e[3][3];
    if (w != 0.0 && w != 1.0) {
        const double inverse = 1.0 / w;
        tx *= inverse;
        ty *= inverse;
        tz *= inverse;
    }
    if (outX != nullptr) *outX = tx;
    if (outY != nullptr) *outY = ty;
    if (outZ != nullptr) *outZ = tz;
}

}  // namespace tfx
