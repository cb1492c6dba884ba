// Build tool: writes the desktop icon of one size as a PNG.
// usage: make_icon SIZE_PX OUTPUT.png
#include <exception>
#include <iostream>
#include <string>

#include "app/image_files.h"
#include "packaging/icon_picture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icon SIZE_PX OUTPUT.png\n";
        return 2;
    }
    try {
        const std::string error = bkt::write_png(argv[2], bkt::icon_picture(std::stoi(argv[1])));
        if (!error.empty()) {
            std::cerr << "make_icon: " << error << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_icon: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
