import mmap
import os
from typing import Optional, Protocol, Union

import numpy as np
import numpy.typing as npt


__version__: str

class _BinaryWriter(Protocol):
    def write(self, data: bytes, /) -> object: ...

# Any object with the buffer protocol is taken; these are the usual ones.
Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, mmap.mmap, npt.NDArray[np.generic]]

class Finds:
    int: npt.NDArray[np.void]
    float: npt.NDArray[np.void]
    double: npt.NDArray[np.void]
    string: npt.NDArray[np.void]
    def __init__(
        self,
        int: npt.NDArray[np.void],
        float: npt.NDArray[np.void],
        double: npt.NDArray[np.void],
        string: npt.NDArray[np.void],
    ) -> None: ...

def scan(
    source: Source,
    *,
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
    threads: Optional[int] = ...,
) -> Finds: ...
def report(
    source: Source,
    file: Optional[_BinaryWriter] = ...,
    *,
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
    threads: Optional[int] = ...,
) -> Optional[bytes]: ...
