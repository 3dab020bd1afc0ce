/*
 * Builds, multiplies, applies and inverts row-vector matrices, and converts rotations to and from
 * quaternions. Rotation goes through FromQuat, and GetRotate reads the matrix back using the same
 * sign convention, so a change to one must be matched in the other. Results are built in fresh
 * values, except that Invert writes into its argument as it goes.
 */
#include "radiosity/interface/SGMatrix.h"

#include <cmath>
#include <utility>

namespace LumasolvSG {

SGMatrix SGMatrix::Translation(float x, float y, float z)
{
    SGMatrix r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

SGMatrix SGMatrix::Scaling(float x, float y, float z)
{
    SGMatrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

SGMatrix SGMatrix::Rotation(float angle, float ax, float ay, float az)
{
    // The quaternion holds the half angle, and the axis must have unit length for the result to be
    // a pure rotation.
    const float s = std::sin(angle / 2);
    return FromQuat(SGQuat{ax * s, ay * s, az * s, std::cos(angle / 2)});
}

// Expects a unit quaternion. A quarter turn about z has z = w = 0.7071, so m[0][1] becomes 1 and
// m[1][0] becomes -1, and the point (1, 0, 0) maps to (0, 1, 0).
SGMatrix SGMatrix::FromQuat(const SGQuat& q)
{
    // Row-vector form: the transpose of the column-vector rotation matrix.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    SGMatrix r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y + z * w);
    r.m[0][2] = 2 * (x * z - y * w);
    r.m[1][0] = 2 * (x * y - z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z + x * w);
    r.m[2][0] = 2 * (x * z + y * w);
    r.m[2][1] = 2 * (y * z - x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

SGMatrix SGMatrix::operator*(const SGMatrix& o) const
{
    SGMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * o.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

void SGMatrix::TransformPoint(const float in[3], float out[3]) const
{
    // All four sums are taken before out is written, so in and out may be the same array.
    float v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + m[3][j];
    // A zero fourth component leaves the point undivided instead of producing infinities.
    const float w = v[3] != 0 ? v[3] : 1.0f;
    out[0] = v[0] / w;
    out[1] = v[1] / w;
    out[2] = v[2] / w;
}

// Each branch takes the root for a component that is safely away from zero, then divides by s,
// which is four times that component. The identity has trace 3, so s = 4 and w = 1. A half turn
// about z has trace -1 and ends in the last branch with s = 4, z = 1 and w = 0.
SGQuat SGMatrix::GetRotate() const
{
    // Shepperd's method on the column-vector matrix R = transpose(m).
    auto R = [this](int i, int j) { return m[j][i]; };
    SGQuat q;
    const float trace = R(0, 0) + R(1, 1) + R(2, 2);
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q.w = 0.25f * s;
        q.x = (R(2, 1) - R(1, 2)) / s;
        q.y = (R(0, 2) - R(2, 0)) / s;
        q.z = (R(1, 0) - R(0, 1)) / s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        const float s = std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2)) * 2;
        q.w = (R(2, 1) - R(1, 2)) / s;
        q.x = 0.25f * s;
        q.y = (R(0, 1) + R(1, 0)) / s;
        q.z = (R(0, 2) + R(2, 0)) / s;
    } else if (R(1, 1) > R(2, 2)) {
        const float s = std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2)) * 2;
        q.w = (R(0, 2) - R(2, 0)) / s;
        q.x = (R(0, 1) + R(1, 0)) / s;
        q.y = 0.25f * s;
        q.z = (R(1, 2) + R(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1)) * 2;
        q.w = (R(1, 0) - R(0, 1)) / s;
        q.x = (R(0, 2) + R(2, 0)) / s;
        q.y = (R(1, 2) + R(2, 1)) / s;
        q.z = 0.25f * s;
    }
    return q;
}

// The argument must not be this same matrix, because it is reset to the identity before m is read.
// That reset is also what a caller finds after a false return.
bool SGMatrix::Invert(SGMatrix& inv) const
{
    inv = SGMatrix();
    if (m[0][3] == 0 && m[1][3] == 0 && m[2][3] == 0 && m[3][3] == 1) {
        // Affine: invert the 3 x 3 part, then the translation.
        const float a = m[0][0], b = m[0][1], c = m[0][2];
        const float d = m[1][0], e = m[1][1], f = m[1][2];
        const float g = m[2][0], h = m[2][1], i = m[2][2];
        // The determinant is compared with exactly zero, so a nearly singular matrix is still
        // inverted, with very large entries.
        const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        if (det == 0)
            return false;
        const float r = 1.0f / det;
        inv.m[0][0] = (e * i - f * h) * r;
        inv.m[0][1] = (c * h - b * i) * r;
        inv.m[0][2] = (b * f - c * e) * r;
        inv.m[1][0] = (f * g - d * i) * r;
        inv.m[1][1] = (a * i - c * g) * r;
        inv.m[1][2] = (c * d - a * f) * r;
        inv.m[2][0] = (d * h - e * g) * r;
        inv.m[2][1] = (b * g - a * h) * r;
        inv.m[2][2] = (a * e - b * d) * r;
        // Undoing p x A + t gives (p - t) x inverse(A), so the new translation is -t x inverse(A).
        // With scale 2 and translation x = 4, the inverse has scale 0.5 and translation x = -2.
        for (int j = 0; j < 3; ++j)
            inv.m[3][j] = -(m[3][0] * inv.m[0][j] + m[3][1] * inv.m[1][j] + m[3][2] * inv.m[2][j]);
        return true;
    }
    // The left half starts as this matrix and the right half as the identity; row steps that turn
    // the left into the identity turn the right into the inverse.
    float a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = i == j ? 1.0f : 0.0f;
        }
    for (int col = 0; col < 4; ++col) {
        // Taking the largest remaining entry limits rounding error and avoids dividing by a zero
        // on the diagonal while another row could serve.
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        if (a[pivot][col] == 0)
            return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j)
                std::swap(a[pivot][j], a[col][j]);
        const float p = a[col][col];
        for (int j = 0; j < 8; ++j)
            a[col][j] /= p;
        for (int row = 0; row < 4; ++row) {
            if (row == col)
                continue;
            // Saved first, because the loop overwrites this entry at j == col while later columns
            // still need the original value.
            const float factor = a[row][col];
            for (int j = 0; j < 8; ++j)
                a[row][j] -= factor * a[col][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            inv.m[i][j] = a[i][j + 4];
    return true;
}

} // namespace LumasolvSG
