import os
from typing import Dict, Iterable, Optional, Union

import dask.dataframe

COLUMNS: Dict[str, str]

def scan(
    paths: Union[str, os.PathLike[str], Iterable[Union[str, os.PathLike[str]]]],
    *,
    blocksize: int = ...,
    threads: Optional[int] = ...,
    int: bool = ...,
    float: bool = ...,
    double: bool = ...,
    string: bool = ...,
    swap: bool = ...,
    align: int = ...,
    min: int = ...,
    max: int = ...,
    smallfloat: float = ...,
    minstrlen: int = ...,
    length: Optional[int] = ...,
) -> dask.dataframe.DataFrame: ...
