#include "core/track/continuity.h"

#include <cmath>
#include <limits>

namespace tfx {

namespace {

constexpr double kFar = 1e300;
constexpr unsigned kAllRotations = 0xFu;

double Distance(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

double SideLength(const double x[4], const double y[4], int i) {
    const int j = (i + 1) % 4;
    return Distance(x[i], y[i], x[j], y[j]);
}

// Summed in corner order onto 0.0 so that every build gives the same bits.
void Centroid(const double x[4], const double y[4], double& cx, double& cy) {
    double sx = 0.0;
    double sy = 0.0;
    for (int k = 0; k < 4; ++k) {
        sx += x[k];
        sy += y[k];
    }
    cx = sx * 0.25;
    cy = sy * 0.25;
}

bool KeepCheapest(const double qx[4], const double qy[4], const double rx[4], const double ry[4],
                  unsigned allowedMask, RotationChoice& choice) {
    double qcx = 0.0;
    double qcy = 0.0;
    double rcx = 0.0;
    double rcy = 0.0;
    Centroid(qx, qy, qcx, qcy);
    Centroid(rx, ry, rcx, rcy);

    double bestCost = kFar;
    bool kept = false;
    for (int r = 0; r < 4; ++r) {
        if ((allowedMask & (1u << r)) == 0) continue;
        double cost = 0.0;
        double spread = 0.0;
        for (int k = 0; k < 4; ++k) {
            const int j = (r + k) % 4;
            const double dx = (qx[j] - qcx) - (rx[k] - rcx);
            const double dy = (qy[j] - qcy) - (ry[k] - rcy);
            const double squared = dx * dx + dy * dy;
            cost += squared;
            const double length = std::sqrt(squared);
            if (length > spread) spread = length;
        }
        if (cost < bestCost) {  // strictly: the lowest rotation wins a tie, NaN never wins
            bestCost = cost;
            choice.rotation = r;
            choice.jump = spread;
            kept = true;
        }
    }
    return kept;
}

void Rotate(const double inX[4], const double inY[4], int32_t r, double outX[4], double outY[4]) {
    double x[4];
    double y[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = inX[(r + k) % 4];
        y[k] = inY[(r + k) % 4];
    }
    for (int k = 0; k < 4; ++k) {
        outX[k] = x[k];
        outY[k] = y[k];
    }
}

void SetReference(CornerTrackState& state, const double x[4], const double y[4]) {
    for (int k = 0; k < 4; ++k) {
        state.refX[k] = x[k];
        state.refY[k] = y[k];
    }
    state.held = 0;
}

unsigned AllowedRotations(const double qx[4], const double qy[4], const CornerTrackState& state) {
    if (!IsElongated(qx, qy) || !IsElongated(state.refX, state.refY)) return kAllRotations;
    double curA = 0.0;
    double curB = 0.0;
    double refA = 0.0;
    double refB = 0.0;
    SidePairLengths(qx, qy, curA, curB);
    SidePairLengths(state.refX, state.refY, refA, refB);
    // Both are long and thin: the long sides may only stay long, so an odd rotation is allowed
    // exactly when the long sides have moved to the other pair.
    const bool pairsSwapped = (refA < refB) != (curA < curB);
    return pairsSwapped ? 0xAu : 0x5u;
}

}  // namespace

void SidePairLengths(const double x[4], const double y[4], double& a, double& b) {
    a = SideLength(x, y, 0) + SideLength(x, y, 2);
    b = SideLength(x, y, 1) + SideLength(x, y, 3);
}

double MinSideLength(const double x[4], const double y[4]) {
    double shortest = kFar;
    for (int i = 0; i < 4; ++i) {
        const double side = SideLength(x, y, i);
        if (side < shortest) shortest = side;
    }
    return shortest < kFar ? shortest : 0.0;
}

bool IsElongated(const double x[4], const double y[4]) {
    double a = 0.0;
    double b = 0.0;
    SidePairLengths(x, y, a, b);
    const double shorter = a < b ? a : b;
    const double longer = a < b ? b : a;
    if (shorter <= kDegenerateSidePair) return true;
    return longer / shorter >= kElongationRatio;
}

RotationChoice ChooseRotationByCentroid(const double qx[4], const double qy[4], const double rx[4],
                                        const double ry[4], unsigned allowedMask) {
    RotationChoice choice{0, std::numeric_limits<double>::infinity()};
    if (KeepCheapest(qx, qy, rx, ry, allowedMask & kAllRotations, choice)) return choice;
    if (KeepCheapest(qx, qy, rx, ry, kAllRotations, choice)) return choice;
    return RotationChoice{0, std::numeric_limits<double>::infinity()};
}

// Fits count as equally good within the cost of every corner off by this share of the
// reference's shortest side, and never within less than kMinFitSlack.
constexpr double kFitSlackPerSide = 0.01;
constexpr double kMinFitSlack = 1e-9;

bool ChooseRotationByFit(const double qx[4], const double qy[4], const double rx[4],
                         const double ry[4], RotationChoice& choice) {
    double qcx = 0.0;
    double qcy = 0.0;
    double rcx = 0.0;
    double rcy = 0.0;
    Centroid(qx, qy, qcx, qcy);
    Centroid(rx, ry, rcx, rcy);
    double cqx[4];
    double cqy[4];
    double crx[4];
    double cry[4];
    for (int k = 0; k < 4; ++k) {
        crx[k] = rx[k] - rcx;
        cry[k] = ry[k] - rcy;
        cqx[k] = qx[k] - qcx;
        cqy[k] = qy[k] - qcy;
    }

    double cost[4];
    double minCost = kFar;
    for (int r = 0; r < 4; ++r) {
        double cross = 0.0;
        double dot = 0.0;
        for (int k = 0; k < 4; ++k) {
            const int j = (r + k) % 4;
            cross += crx[k] * cqy[j] - cry[k] * cqx[j];
            dot += crx[k] * cqx[j] + cry[k] * cqy[j];
        }
        const double theta = std::atan2(cross, dot);
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            const int j = (r + k) % 4;
            const double dx = (crx[k] * c - cry[k] * s) - cqx[j];
            const double dy = (crx[k] * s + cry[k] * c) - cqy[j];
            sum += dx * dx + dy * dy;
        }
        cost[r] = sum;
        if (sum < minCost) minCost = sum;
    }

    // Symmetric shapes fit equally well under several rotations; among those, the one that
    // moves the corners least wins.
    const double tolerancePart = kFitSlackPerSide * MinSideLength(rx, ry);
    const double slack = 4.0 * (tolerancePart * tolerancePart);
    const double tolerance = minCost + (slack > kMinFitSlack ? slack : kMinFitSlack);
    double bestPlacement = kFar;
    int32_t chosen = -1;
    for (int r = 0; r < 4; ++r) {
        if (!(cost[r] <= tolerance)) continue;
        double placement = 0.0;
        for (int k = 0; k < 4; ++k) {
            const int j = (r + k) % 4;
            const double dx = qx[j] - rx[k];
            const double dy = qy[j] - ry[k];
            placement += dx * dx + dy * dy;
        }
        if (placement < bestPlacement) {
            bestPlacement = placement;
            chosen = r;
        }
    }
    if (chosen < 0) return false;
    choice.rotation = chosen;
    choice.jump = std::sqrt(minCost * 0.25);
    return true;
}

// A frame becomes the reference when its corners moved at most this share of the reference's
// shortest side, and never less than kMinJumpLimit pixels.
constexpr double kJumpPerSide = 0.5;
constexpr double kMinJumpLimit = 1.0;
// Outliers in a row after which the shape is taken to have really changed.
constexpr int32_t kOutliersToFollow = 2;

void MatchCornerOrder(const double inX[4], const double inY[4], int32_t mode,
                      CornerTrackState& state, double outX[4], double outY[4]) {
    if (state.valid == 0) {
        Rotate(inX, inY, 0, outX, outY);
        SetReference(state, outX, outY);
        state.valid = 1;
        return;
    }

    RotationChoice choice{0, 0.0};
    if (mode == kTrackByFit) {
        if (!ChooseRotationByFit(inX, inY, state.refX, state.refY, choice)) {
            Rotate(inX, inY, 0, outX, outY);
            if (state.held < std::numeric_limits<int32_t>::max()) ++state.held;
            return;
        }
    } else {
        choice = ChooseRotationByCentroid(inX, inY, state.refX, state.refY,
                                          AllowedRotations(inX, inY, state));
    }

    Rotate(inX, inY, choice.rotation, outX, outY);
    const double sideShare = kJumpPerSide * MinSideLength(state.refX, state.refY);
    const double limit = sideShare > kMinJumpLimit ? sideShare : kMinJumpLimit;
    if (choice.jump <= limit) {
        SetReference(state, outX, outY);
        return;
    }
    // A lone outlier is written but does not become the reference; after kOutliersToFollow in a
    // row the reference follows.
    if (state.held < std::numeric_limits<int32_t>::max()) ++state.held;
    if (state.held < kOutliersToFollow) return;
    SetReference(state, outX, outY);
}

}  // namespace tfx
