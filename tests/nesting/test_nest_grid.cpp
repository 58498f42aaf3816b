// The broad phase of a layout: the grid must list every item whose box comes near a query box,
// in ascending order and once, whatever moves and removals came before.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "nesting/uNestGrid.h"

namespace tess {
namespace {

TBoundsD RandomBox(std::mt19937& R, double Width, double Height) {
    std::uniform_real_distribution<double> X(-5.0, Width + 5.0), Y(-5.0, Height + 5.0), Side(0.01, 30.0);
    const double X0 = X(R), Y0 = Y(R);
    return TBoundsD{X0, Y0, X0 + Side(R), Y0 + Side(R), true};
}

bool Within(const TBoundsD& A, const TBoundsD& B, double Margin) {
    return !(B.MinX > A.MaxX + Margin || A.MinX > B.MaxX + Margin || B.MinY > A.MaxY + Margin ||
             A.MinY > B.MaxY + Margin);
}

TEST(LayoutGrid, ListsEveryNearItemOnceInOrder) {
    struct TCase {
        double Width, Height, Cell;
        int Items;
    };
    // Cells of about a part's size, a single cell, and more cells than the grid allows.
    for (const TCase& C : {TCase{100, 60, 8, 150}, TCase{40, 40, 1000, 20}, TCase{1000, 1000, 0.01, 300}}) {
        std::mt19937 R(17);
        TLayoutGrid Grid;
        Grid.Setup(C.Width, C.Height, C.Cell);
        std::vector<TBoundsD> Boxes;
        for (int I = 0; I < C.Items; ++I) {
            Boxes.push_back(RandomBox(R, C.Width, C.Height));
            Grid.Insert(I, Boxes.back());
        }
        std::uniform_int_distribution<int> Pick(0, C.Items - 1);
        std::vector<int> Out;
        int Listed = 0;
        for (int K = 0; K < 2000; ++K) {
            // Move an item now and then, as the search does.
            if (K % 3 == 0) {
                const int I = Pick(R);
                Grid.Remove(I, Boxes[static_cast<std::size_t>(I)]);
                Boxes[static_cast<std::size_t>(I)] = RandomBox(R, C.Width, C.Height);
                Grid.Insert(I, Boxes[static_cast<std::size_t>(I)]);
            }
            const TBoundsD Query = RandomBox(R, C.Width, C.Height);
            const double Margin = K % 2 == 0 ? 0.0 : 2.5;
            const int Self = Pick(R);
            Grid.Near(Query, Margin, Self, Out);
            for (std::size_t N = 1; N < Out.size(); ++N) ASSERT_LT(Out[N - 1], Out[N]) << "case " << K;
            for (int I = 0; I < C.Items; ++I) {
                const bool Listed1 = std::find(Out.begin(), Out.end(), I) != Out.end();
                if (I == Self) {
                    ASSERT_FALSE(Listed1) << "case " << K;
                } else if (Within(Query, Boxes[static_cast<std::size_t>(I)], Margin)) {
                    ASSERT_TRUE(Listed1) << "case " << K << " item " << I;
                }
            }
            Listed += static_cast<int>(Out.size());
        }
        // The grid narrows the list where it has more than one cell.
        if (C.Cell < 100) {
            EXPECT_LT(Listed, 2000 * C.Items / 2);
        }
    }
}

TEST(LayoutGrid, ClearAndRemoveForgetItems) {
    TLayoutGrid Grid;
    Grid.Setup(50, 50, 10);
    const TBoundsD A{1, 1, 5, 5, true}, B{3, 3, 25, 8, true};
    Grid.Insert(0, A);
    Grid.Insert(1, B);
    std::vector<int> Out;
    Grid.Near(A, 0, -1, Out);
    EXPECT_EQ(Out, (std::vector<int>{0, 1}));
    Grid.Remove(1, B);
    Grid.Near(A, 0, -1, Out);
    EXPECT_EQ(Out, (std::vector<int>{0}));
    Grid.Clear();
    Grid.Near(A, 100, -1, Out);
    EXPECT_TRUE(Out.empty());
}

}  // namespace
}  // namespace tess
