using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Shop.Domain
{
    /// <summary>Keeps the entities of one aggregate; the storage behind it is the subclass's choice.</summary>
    public abstract class Repository<T>
        where T : class
    {
        public abstract Task<T?> FindAsync(Guid id, CancellationToken cancellationToken = default);

        public abstract Task SaveAsync(T entity, CancellationToken cancellationToken = default);

        public async Task<T> GetAsync(Guid id, CancellationToken cancellationToken = default) =>
            await FindAsync(id, cancellationToken)
            ?? throw new KeyNotFoundException($"No {typeof(T).Name} with id {id}.");
    }
}
