// Build-time generator of the application's icons, drawn here rather than kept as binary files:
//
//   draw_icons <folder> <out.cpp> <namespace> <name>
//
// writes <folder>/32x32.png, 128x128.png, 128x128@2x.png, icon.ico and icon.icns, and <out.cpp> with the
// 32 × 32 RGBA pixels as the RgbaImage <namespace>::<name> (the default window icon), the very pixels of
// 32x32.png. The drawing: a dark rounded square holding an accent ring around a green core.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "draw_icons: %s\n", message.c_str());
    std::exit(1);
}

struct Colour {
    double r, g, b;
};

constexpr Colour INK_900{28, 32, 41};
constexpr Colour INK_700{67, 76, 94};
constexpr Colour ACCENT_500{59, 118, 201};
constexpr Colour GOOD_500{63, 145, 66};

// Coverage-weighted colour of one point in the unit square, alpha 0 outside the rounded square.
void shade(double x, double y, double& r, double& g, double& b, double& a)
{
    const double radius = 0.22;
    const double dx = std::max(std::abs(x - 0.5) - (0.5 - radius), 0.0);
    const double dy = std::max(std::abs(y - 0.5) - (0.5 - radius), 0.0);
    const double corner = std::sqrt(dx * dx + dy * dy);
    if (corner > radius) {
        r = g = b = a = 0;
        return;
    }
    Colour c = corner > radius - 0.03 ? INK_700 : INK_900;
    const double centre = std::hypot(x - 0.5, y - 0.5);
    if (centre >= 0.22 && centre <= 0.32)
        c = ACCENT_500;
    else if (centre <= 0.1)
        c = GOOD_500;
    r = c.r, g = c.g, b = c.b, a = 255;
}

std::vector<std::uint8_t> draw(int size)
{
    constexpr int samples = 4;  // per axis, for smooth edges
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    double sr, sg, sb, sa;
                    shade((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size, sr, sg, sb, sa);
                    r += sr * sa, g += sg * sa, b += sb * sa, a += sa;
                }
            }
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
            if (a > 0) {
                out[0] = static_cast<std::uint8_t>(std::lround(r / a));
                out[1] = static_cast<std::uint8_t>(std::lround(g / a));
                out[2] = static_cast<std::uint8_t>(std::lround(b / a));
            }
            out[3] = static_cast<std::uint8_t>(std::lround(a / (samples * samples)));
        }
    }
    return pixels;
}

void put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

void put_le(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void chunk(std::string& png, const char* type, const std::string& data)
{
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

std::string png(int size, const std::vector<std::uint8_t>& pixels)
{
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0';  // filter: none
        raw.append(reinterpret_cast<const char*>(&pixels[static_cast<std::size_t>(y) * size * 4]),
                   static_cast<std::size_t>(size) * 4);
    }
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::string deflated(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        fail("zlib compression failed");
    deflated.resize(length);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", deflated);
    chunk(out, "IEND", "");
    return out;
}

// An ICO file whose images are PNG streams (allowed since Windows Vista).
std::string ico(const std::vector<std::pair<int, std::string>>& images)
{
    std::string out;
    put_le(out, 0, 2);
    put_le(out, 1, 2);
    put_le(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const auto& [size, data] : images) {
        out += static_cast<char>(size >= 256 ? 0 : size);
        out += static_cast<char>(size >= 256 ? 0 : size);
        put_le(out, 0, 2);   // no palette, reserved
        put_le(out, 1, 2);   // planes
        put_le(out, 32, 2);  // bits per pixel
        put_le(out, static_cast<std::uint32_t>(data.size()), 4);
        put_le(out, offset, 4);
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& image : images)
        out += image.second;
    return out;
}

// An ICNS file of PNG elements: icp5 (32), ic07 (128), ic08 (256).
std::string icns(const std::vector<std::pair<std::string, std::string>>& elements)
{
    std::string body;
    for (const auto& [type, data] : elements) {
        body += type;
        put32(body, static_cast<std::uint32_t>(data.size() + 8));
        body += data;
    }
    std::string out = "icns";
    put32(out, static_cast<std::uint32_t>(body.size() + 8));
    return out + body;
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        fail("cannot write " + path.string());
}

std::string rgba_source(const std::vector<std::uint8_t>& pixels, const std::string& ns, const std::string& name)
{
    std::ostringstream out;
    out << "// Generated by draw_icons; do not edit.\n#include \"platform/webview/icon.hpp\"\n\n"
        << "namespace {\nconstexpr std::uint8_t pixels[] = {\n";
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out << static_cast<int>(pixels[i]) << ((i % 32 == 31) ? ",\n" : ",");
    out << "};\n} // namespace\n\nnamespace " << ns << " {\n"
        << "extern const platform::webview::RgbaImage " << name << ";\n"
        << "const platform::webview::RgbaImage " << name << "{32, 32, pixels};\n"
        << "} // namespace " << ns << "\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        fail("usage: draw_icons <folder> <out.cpp> <namespace> <name>");
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const auto small = draw(32);
    const std::string png32 = png(32, small);
    const std::string png128 = png(128, draw(128));
    const std::string png256 = png(256, draw(256));
    write(folder / "32x32.png", png32);
    write(folder / "128x128.png", png128);
    write(folder / "128x128@2x.png", png256);
    write(folder / "icon.ico", ico({{32, png32}, {128, png128}, {256, png256}}));
    write(folder / "icon.icns", icns({{"icp5", png32}, {"ic07", png128}, {"ic08", png256}}));
    write(argv[2], rgba_source(small, argv[3], argv[4]));
    return 0;
}
