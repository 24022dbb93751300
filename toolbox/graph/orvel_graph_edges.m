function [edgeEnds, nNodes] = orvel_graph_edges (A)
  % ORVEL_GRAPH_EDGES  The edge list of a graph given by its adjacency matrix.
  %   [EDGEENDS, NNODES] = orvel_graph_edges (A)
  %
  %   A         nNodes x nNodes, numeric or logical, full or sparse: nodes i
  %             and j are joined when A(i, j) or A(j, i) is nonzero. The
  %             diagonal (self-loops) is ignored.
  %   EDGEENDS  int32, nEdges x 2: one row per joined pair, the smaller node
  %             first, in ascending order of the first and then the second
  %             end; the form every plug-in takes.
  %   NNODES    int32, the number of nodes, as Orvel_buildIncidence takes it.
  %
  %   Example: a triangle and a lone node
  %     A = [0 1 1 0; 0 0 1 0; 0 0 0 0; 0 0 0 0];
  %     [edgeEnds, nNodes] = orvel_graph_edges (A)
  %     [V, E] = Orvel_buildIncidence (edgeEnds, nNodes);
  %
  %   See also orvel_grid_edges, Orvel_buildIncidence.
  if (~(isnumeric (A) || islogical (A)) || ndims (A) > 2 || size (A, 1) ~= size (A, 2))
    error ('Orvel:graph_edges:notSquare', ...
           'orvel_graph_edges: A must be a square numeric or logical matrix (it is %s %s)', ...
           strjoin (cellfun (@num2str, num2cell (size (A)), 'UniformOutput', false), ' x '), class (A));
  end
  if (any (isnan (A(:))))
    error ('Orvel:graph_edges:notANumber', 'orvel_graph_edges: A holds NaN; an edge is there or not');
  end
  joined = (A ~= 0);
  joined = triu (joined | joined.', 1);
  % find walks column by column: on the transpose, by first end, then second.
  [second, first] = find (joined.');
  edgeEnds = int32 ([first(:), second(:)]);
  nNodes = int32 (size (A, 1));
end
