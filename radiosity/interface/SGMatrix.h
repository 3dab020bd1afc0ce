#pragma once
// The library's 4 x 4 float matrix in the row-vector convention: a point p maps to
// (p, 1) x M divided by the fourth component; the fourth row holds the translation.
// Products compose left to right: p x (A x B) applies A first.
namespace LumasolvSG {

struct SGQuat {
    float x = 0, y = 0, z = 0, w = 1;
};

struct SGMatrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static SGMatrix Identity() { return {}; }
    static SGMatrix Translation(float x, float y, float z);
    static SGMatrix Scaling(float x, float y, float z);
    // Rotation by `angle` radians about the unit axis, through its quaternion.
    static SGMatrix Rotation(float angle, float ax, float ay, float az);
    static SGMatrix FromQuat(const SGQuat& q);

    SGMatrix operator*(const SGMatrix& other) const;
    // (x, y, z, 1) x M divided by the fourth component.
    void TransformPoint(const float in[3], float out[3]) const;
    // The quaternion of the rotation part (rows taken as they are, unnormalised scale
    // left in is not removed).
    SGQuat GetRotate() const;
    // A direct affine inverse when the last column is (0, 0, 0, 1), otherwise Gauss-Jordan
    // elimination with pivoting; false for a singular matrix (the result is then the
    // identity).
    bool Invert(SGMatrix& inverse) const;
};

} // namespace LumasolvSG
