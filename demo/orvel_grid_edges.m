function [edgeEnds, nNodes] = orvel_grid_edges (rows, cols)
  % ORVEL_GRID_EDGES  Edges of a 4-connected rows x cols grid, int32 nEdges x 2.
  % Nodes are numbered column-major, as an image's pixels are.
  nNodes = rows * cols;
  id = reshape (1:nNodes, rows, cols);
  down = [reshape(id(1:end-1, :), [], 1), reshape(id(2:end, :), [], 1)];
  right = [reshape(id(:, 1:end-1), [], 1), reshape(id(:, 2:end), [], 1)];
  edgeEnds = int32 ([down; right]);
end
