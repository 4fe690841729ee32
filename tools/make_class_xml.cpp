// Writes the engine's class reference from the method reference:
//   make_class_xml [METHODS_MD [XML]]   (defaults docs/methods.md and doc_classes/QuarnWorld.xml)
// `cmake --build --preset test --target class_xml` builds it and runs it in the source tree.
#include <fstream>
#include <iostream>
#include <sstream>

#include "class_reference.h"

int main(int argc, char** argv) {
    const std::string in_path = argc > 1 ? argv[1] : "docs/methods.md";
    const std::string out_path = argc > 2 ? argv[2] : "doc_classes/QuarnWorld.xml";
    std::ifstream in(in_path, std::ios::binary);
    if (!in) {
        std::cerr << "make_class_xml: cannot read " << in_path << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = quarn_doc::quarn_world_xml(text.str());
    std::ofstream out(out_path, std::ios::binary);
    out << xml;
    if (!out.flush()) {
        std::cerr << "make_class_xml: cannot write " << out_path << "\n";
        return 1;
    }
    std::cout << "wrote " << out_path << "\n";
    return 0;
}
