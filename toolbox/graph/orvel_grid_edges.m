function [edgeEnds, nNodes] = orvel_grid_edges (rows, cols, connectivity)
  % ORVEL_GRID_EDGES  Edges of an image grid, one node per pixel.
  %   [EDGEENDS, NNODES] = orvel_grid_edges (ROWS, COLS)
  %   [EDGEENDS, NNODES] = orvel_grid_edges (ROWS, COLS, CONNECTIVITY)
  %
  %   Nodes are numbered column-major, as an image's pixels are: pixel
  %   (r, c) is node r + ROWS * (c - 1), so reshape (y, ROWS, COLS) of a
  %   labelling is its image.
  %   CONNECTIVITY  4 (default): each pixel joined to the pixels below and
  %                 to the right; 8: also to the two diagonal neighbours.
  %   EDGEENDS      int32, nEdges x 2, first the vertical edges (column by
  %                 column), then the horizontal ones, then (for 8) the
  %                 diagonals down-right and down-left.
  %   NNODES        int32, ROWS * COLS, as Orvel_buildIncidence takes it.
  %
  %   Example: a 2 x 3 image
  %     [edgeEnds, nNodes] = orvel_grid_edges (2, 3)
  %     [V, E] = Orvel_buildIncidence (edgeEnds, nNodes);
  %
  %   See also orvel_graph_edges, Orvel_buildIncidence.
  if (nargin < 3)
    connectivity = 4;
  end
  orvel_check_classes ('orvel_grid_edges', 'rows', rows, 'numeric', 'cols', cols, 'numeric', ...
                       'connectivity', connectivity, 'numeric');
  if (~(isscalar (rows) && isscalar (cols) && rows >= 1 && cols >= 1 && rows == fix (rows) && cols == fix (cols)))
    error ('Orvel:grid_edges:badSize', 'orvel_grid_edges: ROWS and COLS must be whole numbers of at least 1');
  end
  if (~(isscalar (connectivity) && any (connectivity == [4 8])))
    error ('Orvel:grid_edges:badConnectivity', 'orvel_grid_edges: CONNECTIVITY must be 4 or 8');
  end
  nNodes = int32 (rows * cols);
  id = reshape (1:rows * cols, rows, cols);
  down = [reshape(id(1:end-1, :), [], 1), reshape(id(2:end, :), [], 1)];
  right = [reshape(id(:, 1:end-1), [], 1), reshape(id(:, 2:end), [], 1)];
  edges = [down; right];
  if (connectivity == 8)
    downRight = [reshape(id(1:end-1, 1:end-1), [], 1), reshape(id(2:end, 2:end), [], 1)];
    downLeft = [reshape(id(1:end-1, 2:end), [], 1), reshape(id(2:end, 1:end-1), [], 1)];
    edges = [edges; downRight; downLeft];
  end
  edgeEnds = int32 (edges);
end
