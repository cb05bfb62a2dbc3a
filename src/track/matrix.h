#pragma once
// 4x4 matrices as the host uses them: rows of doubles, points as row vectors on the left.
// Generic over the matrix record (any struct with `double mat[4][4]`, such as the host's
// A_Matrix4) so that the core needs no host header.

namespace tfx {

// Declarations to be completed in this header (templates):
//   template <class M> void SetIdentity(M* m);
//   template <class M> bool InvertMatrix(const M* source, M* result);
//   template <class M> void TransformPoint(const M* m, double x, double y, double z,
//                                          double* outX, double* outY, double* outZ);

}  // namespace tfx
