// Builds the handgun from a few skewed blocks and a bored cylinder, and prints it as OBJ/MTL text.
#include "PistolModel.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Vec3 {
    double x, y, z;
};

Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalised(Vec3 v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

struct Corner {
    Vec3 position;
    Vec3 normal;
    double u, v;
};

// Triangles of one OBJ object; every corner has its own position, normal and texture coordinate.
struct Part {
    std::string name;
    std::string material;
    std::vector<std::array<Corner, 3>> triangles;
};

// Planar texture coordinates along the two axes the face is most spread over (1 unit = 0.5 in uv).
std::array<double, 2> planarUv(Vec3 p, Vec3 n)
{
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az) return {0.5 + p.z * 0.5, 0.5 + p.y * 0.5};
    if (ay >= az) return {0.5 + p.x * 0.5, 0.5 + p.z * 0.5};
    return {0.5 + p.x * 0.5, 0.5 + p.y * 0.5};
}

// A flat quad, corners counter-clockwise seen from outside, as two triangles.
void addQuad(Part& part, Vec3 a, Vec3 b, Vec3 c, Vec3 d)
{
    const Vec3 normal = normalised(cross(c - a, d - b));
    const auto corner = [&](Vec3 p) {
        const auto uv = planarUv(p, normal);
        return Corner{p, normal, uv[0], uv[1]};
    };
    part.triangles.push_back({corner(a), corner(b), corner(c)});
    part.triangles.push_back({corner(c), corner(d), corner(a)});
}

// A six-sided block given by its eight corners, indexed [x][y][z] with 0 = low side and 1 = high side.
using Block = std::array<std::array<std::array<Vec3, 2>, 2>, 2>;

void addBlock(Part& part, const Block& p)
{
    addQuad(part, p[0][0][1], p[1][0][1], p[1][1][1], p[0][1][1]);  // +z
    addQuad(part, p[1][0][0], p[0][0][0], p[0][1][0], p[1][1][0]);  // -z
    addQuad(part, p[1][0][1], p[1][0][0], p[1][1][0], p[1][1][1]);  // +x
    addQuad(part, p[0][0][0], p[0][0][1], p[0][1][1], p[0][1][0]);  // -x
    addQuad(part, p[0][1][0], p[0][1][1], p[1][1][1], p[1][1][0]);  // +y
    addQuad(part, p[0][0][0], p[1][0][0], p[1][0][1], p[0][0][1]);  // -y
}

Block box(Vec3 low, Vec3 high)
{
    Block p{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) p[i][j][k] = {i ? high.x : low.x, j ? high.y : low.y, k ? high.z : low.z};
    return p;
}

// Moves the block's bottom corners along z: a raked grip or a curled trigger.
Block rakeBottom(Block p, double shiftZ)
{
    for (auto& column : p)
        for (Vec3& corner : column[0]) corner.z += shiftZ;
    return p;
}

// A round barrel along z with a bore: outer wall, front ring, bore wall and closed rear cap.
void addBarrel(Part& part, double front, double back, double outerRadius, double boreRadius, double boreDepth,
               double centreY, int sides)
{
    const double pi = 3.14159265358979323846;
    const auto ring = [&](int s, double radius, double z) {
        const double angle = 2.0 * pi * s / sides;
        return Vec3{std::cos(angle) * radius, centreY + std::sin(angle) * radius, z};
    };
    const auto radial = [&](int s, double sign) {
        const double angle = 2.0 * pi * s / sides;
        return Vec3{sign * std::cos(angle), sign * std::sin(angle), 0.0};
    };
    const double boreBack = front + boreDepth;
    for (int s = 0; s < sides; ++s) {
        const int n = s + 1;
        const double u0 = static_cast<double>(s) / sides, u1 = static_cast<double>(n) / sides;
        // Outer wall: smooth normals, seen from outside counter-clockwise.
        const Corner a{ring(s, outerRadius, back), radial(s, 1), u0, 0},
            b{ring(n, outerRadius, back), radial(n, 1), u1, 0};
        const Corner c{ring(n, outerRadius, front), radial(n, 1), u1, 1},
            d{ring(s, outerRadius, front), radial(s, 1), u0, 1};
        part.triangles.push_back({a, c, b});
        part.triangles.push_back({c, a, d});
        // Bore wall: normals point to the axis.
        const Corner e{ring(s, boreRadius, front), radial(s, -1), u0, 1},
            f{ring(n, boreRadius, front), radial(n, -1), u1, 1};
        const Corner g{ring(n, boreRadius, boreBack), radial(n, -1), u1, 0},
            h{ring(s, boreRadius, boreBack), radial(s, -1), u0, 0};
        part.triangles.push_back({e, g, f});
        part.triangles.push_back({g, e, h});
        // Front ring between the wall and the bore, facing -z.
        addQuad(part, ring(n, outerRadius, front), ring(s, outerRadius, front), ring(s, boreRadius, front),
                ring(n, boreRadius, front));
        // Bottom of the bore (facing -z) and rear cap (facing +z) as fans around the axis.
        const Vec3 boreCentre{0, centreY, boreBack}, rearCentre{0, centreY, back};
        const auto flat = [&](Vec3 p, Vec3 normal) {
            const auto uv = planarUv(p, normal);
            return Corner{p, normal, uv[0], uv[1]};
        };
        const Vec3 towardMuzzle{0, 0, -1}, towardRear{0, 0, 1};
        part.triangles.push_back({flat(boreCentre, towardMuzzle), flat(ring(n, boreRadius, boreBack), towardMuzzle),
                                  flat(ring(s, boreRadius, boreBack), towardMuzzle)});
        part.triangles.push_back({flat(rearCentre, towardRear), flat(ring(s, outerRadius, back), towardRear),
                                  flat(ring(n, outerRadius, back), towardRear)});
    }
}

Part makeSlide()
{
    Part slide{"slide", "slide_steel", {}};
    // Body, chamfered along its top front edge.
    Block body = box({-0.24, 0.2, -1.6}, {0.24, 0.72, 1.2});
    body[0][1][0] = {-0.17, 0.64, -1.6};
    body[1][1][0] = {0.17, 0.64, -1.6};
    addBlock(slide, body);
    // Sights: a blade at the muzzle end, a notched pair at the rear.
    addBlock(slide, box({-0.03, 0.66, -1.48}, {0.03, 0.8, -1.36}));
    addBlock(slide, box({-0.2, 0.72, 0.95}, {-0.06, 0.82, 1.1}));
    addBlock(slide, box({0.06, 0.72, 0.95}, {0.2, 0.82, 1.1}));
    // Grip serrations on both sides near the rear.
    for (int i = 0; i < 4; ++i) {
        const double z = 0.55 + i * 0.14;
        addBlock(slide, box({-0.26, 0.3, z}, {-0.24, 0.62, z + 0.06}));
        addBlock(slide, box({0.24, 0.3, z}, {0.26, 0.62, z + 0.06}));
    }
    return slide;
}

Part makeFrame()
{
    Part frame{"frame", "frame_polymer", {}};
    addBlock(frame, box({-0.22, -0.05, -1.45}, {0.22, 0.2, 1.12}));                      // receiver under the slide
    addBlock(frame, rakeBottom(box({-0.23, -1.5, 0.3}, {0.23, -0.05, 1.12}), 0.38));     // raked grip
    addBlock(frame, rakeBottom(box({-0.26, -1.62, 0.33}, {0.26, -1.5, 1.18}), 0.04));    // magazine base plate
    addBlock(frame, box({-0.1, -0.58, -0.5}, {0.1, -0.5, 0.44}));                        // trigger guard, bottom bar
    addBlock(frame, rakeBottom(box({-0.1, -0.58, -0.58}, {0.1, -0.05, -0.5}), 0.08));    // trigger guard, front bar
    addBlock(frame, rakeBottom(box({-0.05, -0.38, -0.12}, {0.05, -0.05, -0.03}), 0.1));  // trigger, curled back
    return frame;
}

Part makeBarrel()
{
    Part barrel{"barrel", "barrel_steel", {}};
    addBarrel(barrel, -1.72, 0.9, 0.12, 0.06, 0.3, 0.46, 12);
    return barrel;
}

std::string number(double value)
{
    // Six decimals keep the file stable across platforms; avoid printing "-0.000000".
    if (std::fabs(value) < 0.0000005) value = 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

std::string pistolObjText()
{
    const std::vector<Part> parts = {makeSlide(), makeFrame(), makeBarrel()};
    std::string obj = "# Handgun: slide, frame with grip, trigger guard and trigger, barrel. Muzzle towards -z.\n";
    obj += "mtllib pistol.mtl\n";
    size_t written = 0;  // OBJ indices are 1-based and global; each corner has its own v, vt and vn
    for (const Part& part : parts) {
        obj += "o " + part.name + "\n";
        for (const auto& triangle : part.triangles)
            for (const Corner& c : triangle)
                obj += "v " + number(c.position.x) + " " + number(c.position.y) + " " + number(c.position.z) + "\n";
        for (const auto& triangle : part.triangles)
            for (const Corner& c : triangle) obj += "vt " + number(c.u) + " " + number(c.v) + "\n";
        for (const auto& triangle : part.triangles)
            for (const Corner& c : triangle)
                obj += "vn " + number(c.normal.x) + " " + number(c.normal.y) + " " + number(c.normal.z) + "\n";
        obj += "usemtl " + part.material + "\n";
        for (size_t t = 0; t < part.triangles.size(); ++t) {
            obj += "f";
            for (int k = 0; k < 3; ++k) {
                const std::string index = std::to_string(written + 3 * t + k + 1);
                obj += " " + index + "/" + index + "/" + index;
            }
            obj += "\n";
        }
        written += 3 * part.triangles.size();
    }
    return obj;
}

std::string pistolMtlText()
{
    struct Material {
        const char* name;
        const char* diffuse;
        const char* specular;
        const char* shininess;
    };
    const Material materials[] = {{"slide_steel", "0.180000 0.185000 0.200000", "0.600000 0.600000 0.600000", "64"},
                                  {"frame_polymer", "0.090000 0.090000 0.085000", "0.150000 0.150000 0.150000", "12"},
                                  {"barrel_steel", "0.420000 0.400000 0.360000", "0.800000 0.800000 0.750000", "96"}};
    std::string mtl = "# Handgun materials.\n";
    for (const Material& m : materials) {
        mtl += std::string("newmtl ") + m.name + "\n";
        mtl += "Ka 0.000000 0.000000 0.000000\n";
        mtl += std::string("Kd ") + m.diffuse + "\n";
        mtl += std::string("Ks ") + m.specular + "\n";
        mtl += std::string("Ns ") + m.shininess + "\n";
        mtl += "d 1.000000\nillum 2\n";
    }
    return mtl;
}

bool writePistolModel(const std::string& directory)
{
    const std::pair<const char*, std::string> files[] = {{"pistol.obj", pistolObjText()},
                                                         {"pistol.mtl", pistolMtlText()}};
    for (const auto& [name, text] : files) {
        std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.good()) return false;
    }
    return true;
}
