// What one recognition pass leaves for the frame path: one number string per
// kept line, and per line one reliability and one box per digit image.
#pragma once

#include <string>
#include <vector>

#include "image/myMat.h"

struct ResultSet {
    std::vector<std::string> numbers;
    std::vector<std::vector<float>> reliabilities;
    // Corners in the resized panel: top-left inclusive, bottom-right exclusive.
    std::vector<std::vector<myPoint_<int>>> topLefts;
    std::vector<std::vector<myPoint_<int>>> bottomRights;
    int digitCount = 0;
    int unreadableCount = 0;
    myMat binarizedOut;  // digit-area crop of the pass
    int offsetX = 0;     // crop origin in the resized panel
    int offsetY = 0;
};

// Set A comes from the pass on the panel as it is, set B from the pass on
// its inversion; two arrangement rules differ between them.
enum class WhichSet { A, B };

// The chosen set's digit area in the resized panel.
struct TextBox {
    int left;
    int top;
    int right;
    int bottom;
};
