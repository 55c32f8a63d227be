// The reference lines of the axis rotations, the Euler sequences and their identification, and
// the yaw-pitch-roll transforms.
#include "reference_vectors_support.h"

namespace quellmoor::reference_vectors {
namespace {

// Computes the expected results of rotating and unrotating a matrix, of composing and decomposing
// Euler and yaw-pitch-roll transforms, and of identifying a rotation's order, and writes them as
// text lines. The helpers give full_product copies of their arguments, then record the original
// inputs before expected() and the results after it. The composing functions also build the
// matrices that the decomposing and identifying cases read. Random cases share one Draws, so the
// order and number of draws decide what follows. NaN signs are marked as fixed only where the
// inputs settle them.
bool allFinite(const float (&row)[4]) {
    // Infinity is refused as well as NaN, since infinity times a zero sine, or infinity minus
    // infinity, makes a NaN of its own whose sign does not come from the angle.
    for (float value : row)
        if (!std::isfinite(value)) return false;
    return true;
}

// The rows of X, each NaN with the sign the rotation's sine and cosine give it where the row of
// e it comes from is finite: then every NaN in the row comes from them.
Line& addTurnedRows(Line& line, const Matrix& e, const DirectX::XMMATRIX& X) {
    Matrix turned;
    std::memcpy(turned, &X, sizeof turned);
    // The flag is set anew for each row, as a rotation multiplied on the right mixes elements only
    // within a row. A NaN in row 1 of e thus leaves rows 0, 2 and 3 marked as fixed.
    for (int r = 0; r < 4; ++r) line.nanSignsFixed(allFinite(e[r])).add(turned[r]);
    // The flag is cleared again so that it does not carry over to values the caller adds later.
    return line.nanSignsFixed(false);
}

void rotate(Writer& out, MatrixRotationEulerID id, const Matrix& e, float angle) {
    DirectX::XMMATRIX X = matrixOf(e);
    // The rotation works on X and turn, so e and angle still hold the inputs when the line is
    // built.
    float turn = angle;
    full_product::RotateMatrix(X, id, turn);
    Line line("rot");
    line.add(id).add(e).add(angle).expected();
    out.line(addTurnedRows(line, e, X));
}

}  // namespace

void writeRotations(Writer& out, Draws& draw) {
    Matrix I, T, N;
    identity(I);
    identity(T);
    // Vectors are rows here, so the translation sits in row 3 and is turned along with the axes.
    T[3][0] = 5;
    T[3][1] = 6;
    T[3][2] = 7;
    identity(N);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != c && r < 3) N[r][c] = -0.0f;
    // With the loop above, row 0 is now -0 in all four places, and rows 1 and 2 have one nonzero
    // element each. The rotated zeros then show whether the signs of zero terms are kept.
    N[0][0] = -0.0f;
    N[1][1] = 1;
    N[2][2] = 3;
    N[3][0] = 4;
    N[3][1] = 5;
    N[3][2] = 6;
    N[3][3] = 7;
    // Values that name no axis.
    for (int id : {3, 4, -1}) {
        Matrix e;
        draw.fill(e);
        rotate(out, static_cast<MatrixRotationEulerID>(id), e, draw.angle());
        // On the identity, a NaN angle would show up in the result if an id without an axis still
        // used it.
        rotate(out, static_cast<MatrixRotationEulerID>(id), I, kNaN);
    }
    for (MatrixRotationEulerID id : {EulerRotX, EulerRotZ, EulerRotY}) {
        rotate(out, id, I, kPi / 2);
        for (float angle : {kPi / 2, kPi, -kPi}) rotate(out, id, T, angle);
        Matrix e;
        draw.fill(e);
        // Clears column 3 and then sets its last element to 1, which makes the random matrix an
        // affine transform.
        for (int r = 0; r < 3; ++r) e[r][3] = 0;
        e[3][3] = 1;
        // The second angle is the first less one full turn, about 0.7168, so both ask for nearly
        // the same rotation, one of them only after range reduction.
        for (float angle : {7.0f, 7.0f - 2 * kPi}) rotate(out, id, e, angle);
        rotate(out, id, N, 0.0f);
        rotate(out, id, N, 0.4f);
        // A NaN angle's sine and cosine keep its sign through the product, -s included.
        for (float angle : {kNaN, -kNaN}) {
            rotate(out, id, I, angle);
            rotate(out, id, T, angle);
        }
    }
    Matrix general;
    // Drawn once outside the loops, so the 15 lines below differ only in axis and angle.
    draw.fill(general);
    for (MatrixRotationEulerID id : {EulerRotX, EulerRotZ, EulerRotY})
        for (float angle : {kNaN, kInfinity, -kInfinity, 0.0f, -0.0f})
            rotate(out, id, general, angle);
    for (int i = 0; i < 73; ++i) {
        Matrix e;
        draw.fill(e);
        // One draw a statement: the order in which a call's arguments are evaluated is open.
        const MatrixRotationEulerID id = draw.axis();
        // The condition is evaluated before the branch it picks, so these two draws have a fixed
        // order. About one angle in ten comes from element() instead of the range -20 to 20.
        rotate(out, id, e, draw.unit() < 0.1 ? draw.element() : draw.between(-20, 20));
    }
}

namespace {

// Records the angle both before and after the call, so a call that leaves it unwritten shows the
// old value. The angle is marked as having a fixed NaN sign, and addTurnedRows then decides that
// for each row by itself.
void unrotate(Writer& out, MatrixRotationEulerID id, const Matrix& e, float angleBefore) {
    DirectX::XMMATRIX X = matrixOf(e);
    float angle = angleBefore;
    full_product::UnRotateMatrix(X, id, angle);
    Line line("unrot");
    line.add(id).add(e).add(angleBefore).expected().nanSignsFixed(true).add(angle);
    out.line(addTurnedRows(line, e, X));
}

}  // namespace

void writeUnrotations(Writer& out, Draws& draw) {
    // An arc tangent lies between -pi and pi, so this value cannot be mistaken for a measured
    // angle.
    const float kept = 8388608.0f;  // what an angle left unwritten still holds
    for (int id : {3, 4, -1}) {
        Matrix e;
        draw.fill(e);
        unrotate(out, static_cast<MatrixRotationEulerID>(id), e, kNaN);
        M34 m;
        draw.rotation(m);
        rowsOf(m, e);
        unrotate(out, static_cast<MatrixRotationEulerID>(id), e, kept);
    }
    // The two elements each axis measures, zeros of either sign and NaN among them; (row, column)
    // of the one taken as the arc tangent's y, then x.
    const int measured[3][2][2] = {{{2, 1}, {2, 2}}, {{0, 1}, {0, 0}}, {{2, 0}, {2, 2}}};
    for (MatrixRotationEulerID id : {EulerRotX, EulerRotZ, EulerRotY}) {
        // Indexed by the enum's value, so the table's rows must stay in the order X, Z, Y. For Z
        // the angle is read from [0][1] as y and [0][0] as x.
        const auto& at = measured[id];
        const float pairs[][2] = {{0, 0},    {0, -0.0f}, {-0.0f, 0}, {-0.0f, -0.0f},
                                  {1, 0},    {1, -0.0f}, {-1, 0},    {-1, -0.0f},
                                  {kNaN, 1}, {1, kNaN},  {-kNaN, 1}, {1, -kNaN}};
        // The sign of a zero decides the angle: atan2(0, 0) is 0, but atan2(0, -0) is pi and
        // atan2(-0, -0) is -pi.
        for (const auto& pair : pairs) {
            // Rebuilt for each pair, so that only the two measured elements differ between the
            // cases of one axis.
            Matrix e = {{-2, -1, 0, 0}, {2, -2, -1, 0}, {1, 2, -2, 0}, {5, 6, 7, 1}};
            e[at[0][0]][at[0][1]] = pair[0];
            e[at[1][0]][at[1][1]] = pair[1];
            unrotate(out, id, e, kNaN);
        }
        Matrix spoiled;
        identity(spoiled);
        // No axis measures [1][1], so the angle still comes from finite elements, and the NaN
        // reaches the result only through the product. Row 1 is then not marked as having fixed
        // NaN signs.
        spoiled[1][1] = kNaN;
        unrotate(out, id, spoiled, kNaN);
    }
    for (int i = 0; i < 65; ++i) {
        Matrix e;
        // About three in ten matrices are arbitrary, so the angle is also measured where the
        // linear part is no rotation.
        if (draw.unit() < 0.3) {
            draw.fill(e);
        } else {
            M34 m;
            draw.rotation(m);
            rowsOf(m, e);
        }
        const MatrixRotationEulerID id = draw.axis();
        unrotate(out, id, e, draw.unit() < 0.5 ? kNaN : kept);
    }
}

namespace {

void compose(Writer& out, const Order& order, const float (&angles)[3], float x, float y, float z) {
    Order o = {order[0], order[1], order[2]};
    float a[3] = {angles[0], angles[1], angles[2]};
    M34 m;
    full_product::EulerXYZToM34(a, x, y, z, m, o);
    // One verdict over all six inputs covers the whole matrix, unlike the row-by-row marking of
    // the single rotations.
    const bool fixed = oneNaNSign({angles[0], angles[1], angles[2], x, y, z});
    out.line(
        Line("e2m").add(order).add(angles).add(x).add(y).add(z).expected().nanSignsFixed(fixed).add(
            m));
}

}  // namespace

void writeCompositions(Writer& out, Draws& draw) {
    // Every order of three axes or none.
    for (int i = 0; i < 64; ++i) {
        Order order;
        nthOrder(i, order);
        // A braced list is evaluated from left to right, so these draws keep their order; as
        // arguments of one call they would not.
        const float angles[3] = {draw.angle(), draw.angle(), draw.angle()};
        const float t[3] = {draw.between(-100, 100), draw.between(-100, 100),
                            draw.between(-100, 100)};
        compose(out, order, angles, t[0], t[1], t[2]);
    }
    const Order zxy = {EulerRotZ, EulerRotX, EulerRotY};
    const Order xyz = {EulerRotX, EulerRotY, EulerRotZ};
    for (const Order* order : {&zxy, &xyz}) {
        compose(out, *order, {0, 0, 0}, 0, 0, 0);
        // A translation of -0 shows whether its sign survives the composition.
        compose(out, *order, {0.3f, 0.2f, 0.1f}, -0.0f, -0.0f, 5);
        compose(out, *order, {0.3f, 0.2f, 0.1f}, kNaN, 2, 3);
        compose(out, *order, {0.3f, 0.2f, 0.1f}, 1, kInfinity, -kInfinity);
        // A NaN stands in each of the three angles in turn, positive here and negative in the next
        // two lines.
        compose(out, *order, {kNaN, 0.2f, 0.1f}, 1, 2, 3);
        compose(out, *order, {0.3f, -kNaN, 0.1f}, 1, 2, 3);
        compose(out, *order, {0.3f, 0.2f, -kNaN}, 1, 2, 3);
        // An infinite angle is not NaN itself, but its sine and cosine are, so this NaN is made
        // during the call.
        compose(out, *order, {0.3f, kInfinity, 0.1f}, 1, 2, 3);
        // Three quarter turns in float: kPi / 2 is not exactly a quarter turn, so the cosines need
        // not come out as exact zeros.
        compose(out, *order, {kPi / 2, kPi / 2, kPi / 2}, 1, 2, 3);
        compose(out, *order, {kPi, -kPi, kPi}, 0, 0, 0);
        compose(out, *order, {1e6f, -20, 7}, 0, 0, 0);
    }
    for (int i = 0; i < 60; ++i) {
        // The axes are drawn independently, so an order may name one axis twice or have gaps
        // between its axes.
        const Order order = {draw.axisOrNone(), draw.axisOrNone(), draw.axisOrNone()};
        const float angles[3] = {draw.between(-10, 10), draw.between(-10, 10),
                                 draw.between(-10, 10)};
        const float t[3] = {draw.element(), draw.element(), draw.element()};
        compose(out, order, angles, t[0], t[1], t[2]);
    }
}

namespace {

void decompose(Writer& out, const Order& order, const float (&before)[3], const M34& m) {
    Order o = {order[0], order[1], order[2]};
    // The angles start from before, which is recorded as an input, so a slot the call does not
    // write shows its old value in the results.
    float angles[3] = {before[0], before[1], before[2]};
    // Left unset, so the call has to write all three before the line reads them.
    float x, y, z;
    full_product::M34ToEulerXYZ(angles, x, y, z, m, o);
    out.line(Line("m2e").add(order).add(before).add(m).expected().add(angles).add(x).add(y).add(z));
}

}  // namespace

void writeDecompositions(Writer& out, Draws& draw) {
    // Three different values, so an angle left unwritten shows which slot it came from.
    const float kept[3] = {8388608.0f, kNaN, -3.0f};
    // Every order of three axes or none, on a rotation composed in that order.
    for (int i = 0; i < 64; ++i) {
        Order order;
        nthOrder(i, order);
        // The middle angle is halved because, for three different axes, a matrix determines it
        // only within a quarter turn either way; beyond that the same matrix has another set of
        // angles.
        float angles[3] = {draw.angle(), draw.angle() / 2, draw.angle()};
        M34 m;
        const float x = draw.between(-100, 100);
        const float z = draw.between(-100, 100);
        full_product::EulerXYZToM34(angles, x, 0, z, m, order);
        decompose(out, order, kept, m);
    }
    const Order zxy = {EulerRotZ, EulerRotX, EulerRotY};
    const Order xyz = {EulerRotX, EulerRotY, EulerRotZ};
    const Order xzy = {EulerRotX, EulerRotZ, EulerRotY};
    for (const Order* order : {&zxy, &xyz, &xzy}) {
        M34 identityM34 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        decompose(out, *order, kept, identityM34);
        // With no element to measure, the angles depend on how the arc tangent treats two zeros.
        M34 zero = {};
        decompose(out, *order, kept, zero);
        // The middle angle at a quarter turn either way: the other two are no longer apart.
        for (float middle : {kPi / 2, -kPi / 2}) {
            Order o = {(*order)[0], (*order)[1], (*order)[2]};
            // With the middle angle at a quarter turn, the matrix holds only the sum or difference
            // of the outer two, so the expected angles need not be 0.4 and -0.7 again.
            float angles[3] = {0.4f, middle, -0.7f};
            M34 m;
            full_product::EulerXYZToM34(angles, 1, 2, 3, m, o);
            decompose(out, *order, kept, m);
        }
        M34 spoiled = {{1, 0, 0, kNaN}, {0, kNaN, 0, 2}, {0, 0, 1, -0.0f}};
        decompose(out, *order, kept, spoiled);
        M34 infinite = {{kInfinity, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -kInfinity, 0}};
        decompose(out, *order, kept, infinite);
    }
    for (int i = 0; i < 62; ++i) {
        const Order order = {draw.axisOrNone(), draw.axisOrNone(), draw.axisOrNone()};
        M34 m;
        if (draw.unit() < 0.25) {
            draw.fill(m);
        } else {
            // This rotation was not composed in the drawn order, so it may be one that the order
            // cannot reproduce.
            draw.rotation(m);
        }
        const float before[3] = {draw.element(), draw.element(), draw.element()};
        decompose(out, order, before, m);
    }
}

namespace {

void identify(Writer& out, const M34& m, float tolerance, const Order& before) {
    Order order = {before[0], before[1], before[2]};
    // Passed in because the call takes it; the line records only the order.
    MatrixRotationAxisID axes[3] = {AxisX, AxisY, AxisZ};
    full_product::IdentifyM34(m, order, axes, tolerance);
    out.line(Line("ident").add(m).add(tolerance).add(before).expected().add(order));
}

}  // namespace

void writeIdentifications(Writer& out, Draws& draw) {
    // Three different values that name no axis, so an entry the call leaves alone can be told from
    // one it writes.
    const Order unset = {static_cast<MatrixRotationEulerID>(7),
                         static_cast<MatrixRotationEulerID>(8),
                         static_cast<MatrixRotationEulerID>(9)};
    const float tolerances[] = {0.0f, -0.0f, 1e-6f, 1e-3f, 1.0f, -1e-9f, kNaN, kInfinity};
    M34 identityM34 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (float tolerance : tolerances) identify(out, identityM34, tolerance, unset);
    // A rotation about one axis, about two, about three, in every order of three axes.
    for (int i = 0; i < 27; ++i) {
        // The base-3 digits of i name the axes: i = 5 gives 0, 1, 2, which is X, Z, Y, and i = 0
        // gives X three times, in effect a turn about one axis.
        Order order = {static_cast<MatrixRotationEulerID>(i / 9),
                       static_cast<MatrixRotationEulerID>(i / 3 % 3),
                       static_cast<MatrixRotationEulerID>(i % 3)};
        float angles[3] = {draw.angle() / 2, draw.angle() / 2, draw.angle() / 2};
        M34 m;
        full_product::EulerXYZToM34(angles, 1, 2, 3, m, order);
        identify(out, m, 1e-5f, unset);
    }
    for (MatrixRotationEulerID axis : {EulerRotX, EulerRotZ, EulerRotY}) {
        Order order = {axis, EulerRotNone, EulerRotNone};
        float angles[3] = {0.8f, 0, 0};
        M34 m;
        full_product::EulerXYZToM34(angles, 0, 0, 0, m, order);
        identify(out, m, 1e-6f, unset);
    }
    // Its determinant is -1, so no order of rotations can produce it.
    M34 reflection = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}};
    identify(out, reflection, 1e-3f, unset);
    M34 spoiled = {{1, 0, 0, 0}, {0, kNaN, 0, 0}, {0, 0, 1, 0}};
    // Comparisons with NaN are false even against infinity, so the widest tolerance does not
    // simply accept this matrix.
    identify(out, spoiled, kInfinity, unset);
    M34 scaled = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}};
    // The diagonal is exactly 1 away from the identity's, so a tolerance of 1.0 lies right on that
    // difference and 0.999 just below it.
    identify(out, scaled, 1.0f, unset);
    identify(out, scaled, 0.999f, unset);
    for (int i = 0; i < 59; ++i) {
        M34 m;
        if (draw.unit() < 0.2) {
            draw.fill(m);
        } else {
            draw.rotation(m);
        }
        // Drawn even when the next line uses 1e-4 instead, so a case takes the same number of
        // draws either way.
        const float tolerance = tolerances[draw.below(static_cast<int>(std::size(tolerances)))];
        identify(out, m, draw.unit() < 0.5 ? 1e-4f : tolerance, unset);
    }
}

namespace {

void composeYawPitchRoll(Writer& out, float yaw, float pitch, float roll, float x, float y,
                         float z) {
    M34 m;
    full_product::YPRXYZToM34(yaw, pitch, roll, x, y, z, m);
    const bool fixed = oneNaNSign({yaw, pitch, roll, x, y, z});
    out.line(Line("y2m")
                 .add(yaw)
                 .add(pitch)
                 .add(roll)
                 .add(x)
                 .add(y)
                 .add(z)
                 .expected()
                 .nanSignsFixed(fixed)
                 .add(m));
}

}  // namespace

void writeYawPitchRollCompositions(Writer& out, Draws& draw) {
    // The columns are yaw, pitch, roll, x, y, z.
    const float chosen[][6] = {
        {0, 0, 0, 0, 0, 0},
        {0.3f, 0.2f, -0.5f, 1, 2, 3},
        {0.3f, kPi / 2, -0.5f, 1, 2, 3},
        {0.3f, -kPi / 2, -0.5f, 1, 2, 3},
        {kPi, 0, -kPi, 0, 0, 0},
        {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
        {kNaN, 0.2f, 0.1f, 1, 2, 3},
        {0.3f, kNaN, 0.1f, 1, 2, 3},
        {-kNaN, 0.2f, 0.1f, 1, 2, 3},
        {0.3f, 0.2f, -kNaN, 1, 2, 3},
        {0.3f, 0.2f, kInfinity, 1, 2, 3},
        {0.3f, 0.2f, 0.1f, kNaN, kInfinity, -kInfinity},
        {7, -7, 100, 0, 0, 0},
        {1e6f, 0, 0, 0, 0, 0},
    };
    for (const auto& c : chosen) composeYawPitchRoll(out, c[0], c[1], c[2], c[3], c[4], c[5]);
    for (int i = 0; i < 56; ++i) {
        // Drawn once, so the three angles are either all wide or all in the usual range. Wide ones
        // reach 10, about 1.6 turns.
        const bool wide = draw.unit() < 0.3;
        const float yaw = wide ? draw.between(-10, 10) : draw.angle();
        const float pitch = wide ? draw.between(-10, 10) : draw.angle() / 2;
        const float roll = wide ? draw.between(-10, 10) : draw.angle();
        const float x = draw.between(-100, 100);
        const float y = draw.between(-100, 100);
        // z stays zero in about nine cases out of ten; the others take a value from element().
        const float z = draw.unit() < 0.1 ? draw.element() : 0.0f;
        composeYawPitchRoll(out, yaw, pitch, roll, x, y, z);
    }
}

namespace {

void decomposeYawPitchRoll(Writer& out, const M34& m) {
    // All six are left unset, so the call has to write each of them, whatever the matrix holds.
    float yaw, pitch, roll, x, y, z;
    full_product::M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
    out.line(Line("m2y").add(m).expected().add(yaw).add(pitch).add(roll).add(x).add(y).add(z));
}

}  // namespace

void writeYawPitchRollDecompositions(Writer& out, Draws& draw) {
    M34 identityM34 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    decomposeYawPitchRoll(out, identityM34);
    M34 zero = {};
    decomposeYawPitchRoll(out, zero);
    M34 spoiled = {{1, 0, kNaN, 1}, {0, 1, 0, 2}, {0, 0, 1, kNaN}};
    decomposeYawPitchRoll(out, spoiled);
    M34 infinite = {{kInfinity, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    decomposeYawPitchRoll(out, infinite);
    // Pitch locked at a quarter turn either way, and angles outside their ranges.
    const float angles[][3] = {{0.3f, kPi / 2, -0.5f},
                               {0.3f, -kPi / 2, -0.5f},
                               {-2.5f, kPi / 2, 2.5f},
                               {0, kPi / 2, 0},
                               {4, 2, -4},
                               {-7, 3, 7},
                               {kPi, 0, kPi},
                               {-kPi, -0.0f, -kPi}};
    for (const auto& a : angles) {
        M34 m;
        // The expected angles are read back from the matrix and need not equal a. A pitch of 2 is
        // past a quarter turn, for example, and the same rotation has a pitch of pi - 2, about
        // 1.14, with yaw and roll half a turn on.
        full_product::YPRXYZToM34(a[0], a[1], a[2], 1, 2, 3, m);
        decomposeYawPitchRoll(out, m);
    }
    for (int i = 0; i < 64; ++i) {
        M34 m;
        // The second toss is drawn only when the first fails, so the shares are 15% arbitrary
        // matrices, 0.85 · 0.5 = 42.5% random rotations and 42.5% composed transforms.
        if (draw.unit() < 0.15) {
            draw.fill(m);
        } else if (draw.unit() < 0.5) {
            draw.rotation(m);
        } else {
            const float angles[3] = {draw.angle(), draw.angle() / 2, draw.angle()};
            const float t[3] = {draw.between(-100, 100), draw.between(-100, 100),
                                draw.between(-100, 100)};
            full_product::YPRXYZToM34(angles[0], angles[1], angles[2], t[0], t[1], t[2], m);
        }
        decomposeYawPitchRoll(out, m);
    }
}

}  // namespace quellmoor::reference_vectors
