#pragma once

#include "app/snake/IntVector2.h"
#include "app/snake/Tile.h"
#include "engine/Component.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace engine {
class GameObject;
}

// The grid of tiles of the snake game, laid out once in its creation hook
// inside the board's own rectangle (pivot at its top-left corner). Knows
// nothing of snakes or scores.
class Board : public engine::Component {
public:
    // The tile object cloned for each cell; carries a Tile and its pictures.
    engine::GameObject* TileTemplate = nullptr;
    std::int32_t Columns = 10;
    std::int32_t Rows = 15;
    // Empty border inside the board's rectangle, in layout units.
    float Margins = 3;

    // tiles[y * Columns + x]. Throws ArgumentOutOfRange ("x" is checked first).
    Tile& at(std::int32_t x, std::int32_t y) const;
    Tile& at(Utils::IntVector2 position) const { return at(position.x, position.y); }
    Tile& operator[](Utils::IntVector2 position) const { return at(position.x, position.y); }

    // Every position row by row, or only those whose tile holds Empty (a
    // hidden tile counts by its content). Both are read lazily as they are
    // walked; copy them before changing the board.
    class PositionRange;
    PositionRange Positions() const;
    PositionRange EmptyPositions() const;

    // Every tile back to Empty (and rotation 0); hidden flags stay.
    void Reset();

    const std::vector<Tile*>& tiles() const { return tiles_; }
    auto begin() const { return tiles_.begin(); }
    auto end() const { return tiles_.end(); }

protected:
    void awake() override;

private:
    void layOut();

    std::vector<Tile*> tiles_;
};

class Board::PositionRange {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Utils::IntVector2;
        using difference_type = std::ptrdiff_t;
        using pointer = const Utils::IntVector2*;
        using reference = Utils::IntVector2;

        iterator() = default;
        Utils::IntVector2 operator*() const { return current_; }
        iterator& operator++()
        {
            advance();
            skip();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.current_ == b.current_; }

    private:
        friend class PositionRange;
        iterator(const Board* board, bool emptyOnly, Utils::IntVector2 at)
            : board_(board), emptyOnly_(emptyOnly), current_(at)
        {
        }
        bool atEnd() const { return current_.y >= board_->Rows || board_->Columns <= 0; }
        void advance()
        {
            if (++current_.x >= board_->Columns) {
                current_.x = 0;
                ++current_.y;
            }
        }
        void skip()
        {
            if (atEnd()) {
                current_ = { 0, board_->Rows > 0 ? board_->Rows : 0 };
                return;
            }
            while (emptyOnly_ && board_->at(current_).Content() != TileContent::Empty) {
                advance();
                if (atEnd()) {
                    current_ = { 0, board_->Rows };
                    return;
                }
            }
        }

        const Board* board_ = nullptr;
        bool emptyOnly_ = false;
        Utils::IntVector2 current_;
    };

    iterator begin() const
    {
        iterator first(board_, emptyOnly_, { 0, 0 });
        first.skip();
        return first;
    }
    iterator end() const { return iterator(board_, emptyOnly_, { 0, board_->Rows > 0 ? board_->Rows : 0 }); }

    // A copy, for drawing from.
    std::vector<Utils::IntVector2> toList() const { return { begin(), end() }; }

private:
    friend class Board;
    PositionRange(const Board* board, bool emptyOnly) : board_(board), emptyOnly_(emptyOnly) { }
    const Board* board_;
    bool emptyOnly_;
};

inline Board::PositionRange Board::Positions() const { return PositionRange(this, false); }
inline Board::PositionRange Board::EmptyPositions() const { return PositionRange(this, true); }
